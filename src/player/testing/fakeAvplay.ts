// A stand-in for Samsung's `webapis.avplay`, which exists only on Tizen TVs.
// It keeps the player's states and rejects calls in the wrong state the way
// the platform does; tests script failures, stream data and events, and read
// back the calls in order.
import type { AvPlayApi, AvPlayListener, AvPlayState, AvPlayStreamInfo, WebapisWithAvPlay } from "../avplay/avplayApi";

/** The platform's WebAPIException: a name and a numeric code. */
export class FakeWebApiError extends Error {
  constructor(
    name: string,
    public code: number,
    message = name,
  ) {
    super(message);
    this.name = name;
  }
}

export const WEBAPI_CODES = {
  UnknownError: 0,
  NotSupportedError: 9,
  InvalidStateError: 11,
  TypeMismatchError: 17,
  InvalidValuesError: 101,
} as const;

export function webApiError(name: keyof typeof WEBAPI_CODES, message?: string): FakeWebApiError {
  return new FakeWebApiError(name, WEBAPI_CODES[name], message);
}

type Method = keyof AvPlayApi;

// States in which each call is accepted; any other state raises InvalidStateError.
const ACCEPTED: Partial<Record<Method, readonly AvPlayState[]>> = {
  open: ["NONE", "IDLE"],
  setStreamingProperty: ["IDLE"],
  setDisplayRect: ["IDLE", "READY", "PLAYING", "PAUSED"],
  setDisplayMethod: ["IDLE", "READY", "PLAYING", "PAUSED"],
  setSilentSubtitle: ["IDLE", "READY", "PLAYING", "PAUSED"],
  setListener: ["IDLE", "READY", "PLAYING", "PAUSED"],
  prepareAsync: ["IDLE"],
  play: ["READY", "PLAYING", "PAUSED"],
  pause: ["PLAYING", "PAUSED"],
  stop: ["IDLE", "READY", "PLAYING", "PAUSED"],
  seekTo: ["READY", "PLAYING", "PAUSED"],
  getDuration: ["READY", "PLAYING", "PAUSED"],
  getCurrentStreamInfo: ["READY", "PLAYING", "PAUSED"],
  getTotalTrackInfo: ["READY", "PLAYING", "PAUSED"],
  setSelectTrack: ["READY", "PLAYING", "PAUSED"],
};

/** One stream entry with its extra information written as AVPlay does: JSON inside a string. */
export function streamEntry(index: number, type: string, extra: Record<string, unknown> | string): AvPlayStreamInfo {
  return { index, type, extra_info: typeof extra === "string" ? extra : JSON.stringify(extra) };
}

export interface PrepareScript {
  /** Milliseconds of (fake) time before the outcome arrives. */
  delayMs: number;
  /** Null for success. */
  error: unknown;
}

export class FakeAvPlay implements AvPlayApi {
  state: AvPlayState = "NONE";
  url = "";
  calls: string[] = [];
  listener: AvPlayListener | null = null;
  streamingProperties: Record<string, string> = {};
  displayRect: [number, number, number, number] | null = null;
  displayMethod = "";
  silentSubtitle: boolean | null = null;
  /** Milliseconds; 0 reports a live stream. */
  durationMs = 0;
  currentTimeMs = 0;
  tracks: AvPlayStreamInfo[] = [];
  /** The entries the current stream plays, one per type. */
  current: AvPlayStreamInfo[] = [];
  prepare: PrepareScript = { delayMs: 50, error: null };
  private failures = new Map<Method, unknown>();

  /** Makes every later call of `method` throw `error` (a WebAPIException by default). */
  failOn(method: Method, error: unknown = webApiError("UnknownError")): void {
    this.failures.set(method, error);
  }

  count(method: Method): number {
    return this.calls.filter((c) => c === method || c.startsWith(method + "(")).length;
  }

  /** Fires a listener event; events without a handler are dropped, as on the TV. */
  emit<K extends keyof AvPlayListener>(event: K, ...args: Parameters<NonNullable<AvPlayListener[K]>>): void {
    const fn = this.listener?.[event] as ((...a: unknown[]) => void) | undefined;
    fn?.(...args);
  }

  private enter(method: Method, detail = ""): void {
    this.calls.push(detail ? `${method}(${detail})` : method);
    if (this.failures.has(method)) throw this.failures.get(method);
    const accepted = ACCEPTED[method];
    if (accepted && !accepted.includes(this.state)) {
      throw webApiError("InvalidStateError", `${method} in state ${this.state}`);
    }
  }

  open(url: string): void {
    this.enter("open", url);
    this.url = url;
    this.state = "IDLE";
  }
  close(): void {
    this.enter("close");
    this.state = "NONE";
    this.listener = null;
  }
  setStreamingProperty(property: string, value: string): void {
    this.enter("setStreamingProperty", property);
    this.streamingProperties[property] = value;
  }
  setDisplayRect(x: number, y: number, width: number, height: number): void {
    this.enter("setDisplayRect", `${x},${y},${width},${height}`);
    this.displayRect = [x, y, width, height];
  }
  setDisplayMethod(method: string): void {
    this.enter("setDisplayMethod", method);
    this.displayMethod = method;
  }
  setSilentSubtitle(silent: boolean): void {
    this.enter("setSilentSubtitle", String(silent));
    this.silentSubtitle = silent;
  }
  setListener(listener: AvPlayListener): void {
    this.enter("setListener");
    this.listener = listener;
  }
  prepareAsync(onSuccess: () => void, onError: (error: unknown) => void): void {
    this.enter("prepareAsync");
    const { delayMs, error } = this.prepare;
    // The answer may still come after a close; only an open player becomes READY.
    setTimeout(() => {
      if (error) {
        onError(error);
        return;
      }
      if (this.state === "IDLE") this.state = "READY";
      onSuccess();
    }, delayMs);
  }
  play(): void {
    this.enter("play");
    this.state = "PLAYING";
  }
  pause(): void {
    this.enter("pause");
    this.state = "PAUSED";
  }
  stop(): void {
    this.enter("stop");
    this.state = "IDLE";
  }
  seekTo(ms: number, onSuccess?: () => void, onError?: (error: unknown) => void): void {
    this.enter("seekTo", String(ms));
    if (!Number.isInteger(ms) || ms < 0) {
      onError?.(webApiError("InvalidValuesError"));
      return;
    }
    this.currentTimeMs = ms;
    setTimeout(() => onSuccess?.(), 0);
  }
  getState(): AvPlayState {
    this.enter("getState");
    return this.state;
  }
  getCurrentTime(): number {
    this.enter("getCurrentTime");
    return this.currentTimeMs;
  }
  getDuration(): number {
    this.enter("getDuration");
    return this.durationMs;
  }
  getCurrentStreamInfo(): AvPlayStreamInfo[] {
    this.enter("getCurrentStreamInfo");
    return this.current.map((s) => ({ ...s }));
  }
  getTotalTrackInfo(): AvPlayStreamInfo[] {
    this.enter("getTotalTrackInfo");
    return this.tracks.map((s) => ({ ...s }));
  }
  setSelectTrack(type: string, index: number): void {
    this.enter("setSelectTrack", `${type},${index}`);
    const track = this.tracks.find((t) => t.type === type && t.index === index);
    if (!track) throw webApiError("InvalidValuesError");
    this.current = [...this.current.filter((s) => s.type !== type), { ...track }];
  }
}

type PageWithWebapis = Window & { webapis?: WebapisWithAvPlay | null };

/** Puts `fake` where the page looks for AVPlay; the returned function takes it away. */
export function installFakeAvPlay(fake: FakeAvPlay | Record<string, unknown> = new FakeAvPlay()): () => void {
  const page = window as PageWithWebapis;
  const before = page.webapis;
  page.webapis = { ...(before ?? {}), avplay: fake as AvPlayApi };
  return () => {
    if (before === undefined) delete page.webapis;
    else page.webapis = before;
  };
}
