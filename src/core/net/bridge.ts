// The page bridge object that the desktop host injects before the page runs.
// On TV platforms and in a plain browser it does not exist.

export type Unsubscribe = () => void;

export interface UpdateInfo {
  version: string;
  notes: string;
}

export interface AppNative {
  available: boolean;
  isControls: boolean;
  controlsShow(on: boolean): Promise<unknown>;
  send(name: string, payload: unknown): Promise<unknown> | undefined;
  on(name: string, callback: (payload: unknown) => void): Unsubscribe | undefined;
  exit(): Promise<unknown>;
  log(message: string): Promise<unknown> | undefined;
  setFullscreen(on: boolean): Promise<unknown>;
  toggleFullscreen(): Promise<boolean>;
  checkUpdate(): Promise<UpdateInfo | null>;
  setAllowedHost(host: string | null | undefined): Promise<unknown>;
  dohInfo(): Promise<unknown>;
  dohSet(id: number): Promise<unknown>;
  installUpdate(onProgress?: (percent: number) => void): Promise<unknown>;
}

// The host's own page API global; the front end only asks it once, for the
// address of the fetch proxy scheme.
export const HOST_PAGE_API_GLOBAL = "__VELORA_HOST__";

export interface HostPageApi {
  schemeUrl?: (path: string, scheme: string) => string;
}

type PageGlobals = { appNative?: AppNative; [HOST_PAGE_API_GLOBAL]?: HostPageApi };

function pageGlobals(): PageGlobals {
  return globalThis as unknown as PageGlobals;
}

export function appNative(): AppNative | undefined {
  const bridge = pageGlobals().appNative;
  return bridge && typeof bridge === "object" ? bridge : undefined;
}

export function bridgePresent(): boolean {
  return appNative()?.available === true;
}

export function hostPageApi(): HostPageApi | undefined {
  const api = pageGlobals()[HOST_PAGE_API_GLOBAL];
  return api && typeof api === "object" ? api : undefined;
}
