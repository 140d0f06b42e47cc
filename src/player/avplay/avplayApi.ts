// Typed view of Samsung's AVPlay player (`webapis.avplay` on Tizen TVs).
import { isFunction, tvWindow, type WebapisGlobal } from "../../platform/tvGlobals";

export type AvPlayState = "NONE" | "IDLE" | "READY" | "PLAYING" | "PAUSED";

/** One entry of the stream or track information; `extra_info` is JSON in a string. */
export interface AvPlayStreamInfo {
  index: number;
  type: string;
  extra_info: string;
}

export interface AvPlayListener {
  onstreamcompleted?: () => void;
  onerror?: (eventType: unknown) => void;
  onbufferingstart?: () => void;
  onbufferingcomplete?: () => void;
  onbufferingprogress?: (percent: number) => void;
  oncurrentplaytime?: (ms: number) => void;
  onsubtitlechange?: (duration: number, text: string, type: number, attributes: unknown) => void;
  onevent?: (eventType: string, data: string) => void;
}

export interface AvPlayApi {
  open(url: string): void;
  close(): void;
  setStreamingProperty(property: string, value: string): void;
  setDisplayRect(x: number, y: number, width: number, height: number): void;
  setDisplayMethod(method: string): void;
  setSilentSubtitle(silent: boolean): void;
  setListener(listener: AvPlayListener): void;
  prepareAsync(onSuccess: () => void, onError: (error: unknown) => void): void;
  play(): void;
  pause(): void;
  stop(): void;
  seekTo(ms: number, onSuccess?: () => void, onError?: (error: unknown) => void): void;
  getState(): AvPlayState | string;
  /** Milliseconds. */
  getCurrentTime(): number;
  /** Milliseconds; 0 for a live stream. */
  getDuration(): number;
  getCurrentStreamInfo(): AvPlayStreamInfo[];
  getTotalTrackInfo(): AvPlayStreamInfo[];
  setSelectTrack(type: string, index: number): void;
}

export type WebapisWithAvPlay = WebapisGlobal & { avplay?: AvPlayApi | null };

/** The platform player, or null when the page is not on a Samsung TV. */
export function avPlayApi(): AvPlayApi | null {
  try {
    const api = (tvWindow()?.webapis as WebapisWithAvPlay | null | undefined)?.avplay;
    return api && isFunction(api.open) ? api : null;
  } catch {
    return null;
  }
}

export function avPlayAvailable(): boolean {
  return avPlayApi() !== null;
}

/** AVPlay's `extra_info` text as an object; anything unreadable is an empty one. */
export function parseExtraInfo(text: unknown): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(typeof text === "string" && text !== "" ? text : "{}");
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}
