// Typed views of the TV platforms' globals. Each reader looks at the page
// window at call time, so a test can install a fake object before the call.

export interface TizenGlobal {
  tvinputdevice?: { registerKey?: (keyName: string) => void };
  application?: { getCurrentApplication?: () => { exit?: () => void } };
}

export interface ScreenSaverStates {
  SCREEN_SAVER_ON: number;
  SCREEN_SAVER_OFF: number;
}

export interface WebapisGlobal {
  appcommon?: {
    setScreenSaver?: (state: number) => unknown;
    AppCommonScreenSaverState?: ScreenSaverStates;
  };
}

// webOSSystem, PalmSystem and webOS share the two calls used here.
export interface WebOsSystemGlobal {
  activate?: () => void;
  platformBack?: () => void;
}

export interface VegaGlobal {
  exit?: () => void;
}

export interface AppNativeExit {
  exit?: () => unknown;
}

export interface TvGlobals {
  tizen?: TizenGlobal | null;
  webapis?: WebapisGlobal | null;
  webOS?: WebOsSystemGlobal | null;
  webOSSystem?: WebOsSystemGlobal | null;
  PalmSystem?: WebOsSystemGlobal | null;
  vega?: VegaGlobal | null;
  Hisense_GetDeviceID?: unknown;
  Hisense_installApp?: unknown;
  appNative?: AppNativeExit | null;
}

/** The page window seen through the TV globals, or null outside a page. */
export function tvWindow(): (Window & TvGlobals) | null {
  return typeof window === "undefined" ? null : (window as Window & TvGlobals);
}

export function isFunction(v: unknown): v is (...args: never[]) => unknown {
  return typeof v === "function";
}
