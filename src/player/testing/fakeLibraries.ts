// Stand-ins for hls.js and mpegts.js, which need MSE and cannot run in the
// test DOM. Each test sets what the library reports and reads what was asked.
type Listener = (event: string, data: unknown) => void;

export const libraryState = {
  hlsSupported: false,
  mseLive: false,
  hlsInstances: [] as FakeHls[],
  mpegtsPlayers: [] as FakeMpegtsPlayer[],
};

export class FakeHls {
  static Events = { FRAG_BUFFERED: "hlsFragBuffered", MANIFEST_PARSED: "hlsManifestParsed", ERROR: "hlsError" };
  static ErrorTypes = { NETWORK_ERROR: "networkError", MEDIA_ERROR: "mediaError", OTHER_ERROR: "otherError" };
  static isSupported() {
    return libraryState.hlsSupported;
  }
  listeners = new Map<string, Listener[]>();
  source = "";
  media: HTMLMediaElement | null = null;
  startLoads = 0;
  mediaRecoveries = 0;
  destroyed = false;
  currentLevel = -1;
  levels: { width?: number; height?: number; bitrate?: number }[] = [];
  bandwidthEstimate = 0;
  constructor(public config: Record<string, unknown>) {
    libraryState.hlsInstances.push(this);
  }
  on(event: string, fn: Listener) {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), fn]);
  }
  emit(event: string, data: unknown = {}) {
    for (const fn of this.listeners.get(event) ?? []) fn(event, data);
  }
  loadSource(url: string) {
    this.source = url;
  }
  attachMedia(media: HTMLMediaElement) {
    this.media = media;
  }
  startLoad() {
    this.startLoads += 1;
  }
  recoverMediaError() {
    this.mediaRecoveries += 1;
  }
  destroy() {
    this.destroyed = true;
  }
}

export class FakeMpegtsPlayer {
  calls: string[] = [];
  listeners = new Map<string, (...args: unknown[]) => void>();
  constructor(
    public source: Record<string, unknown>,
    public config: Record<string, unknown>,
  ) {
    libraryState.mpegtsPlayers.push(this);
  }
  on(event: string, fn: (...args: unknown[]) => void) {
    this.listeners.set(event, fn);
  }
  attachMediaElement() {
    this.calls.push("attach");
  }
  load() {
    this.calls.push("load");
  }
  play() {
    this.calls.push("play");
    return Promise.reject(new Error("autoplay refused"));
  }
  unload() {
    this.calls.push("unload");
  }
  detachMediaElement() {
    this.calls.push("detach");
  }
  destroy() {
    this.calls.push("destroy");
  }
}

export const fakeMpegts = {
  Events: { ERROR: "error" },
  getFeatureList: () => ({ mseLivePlayback: libraryState.mseLive }),
  createPlayer: (source: Record<string, unknown>, config: Record<string, unknown>) => new FakeMpegtsPlayer(source, config),
};

export function resetLibraries(): void {
  libraryState.hlsSupported = false;
  libraryState.mseLive = false;
  libraryState.hlsInstances.length = 0;
  libraryState.mpegtsPlayers.length = 0;
}
