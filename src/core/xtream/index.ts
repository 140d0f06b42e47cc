export { isTokenSession, parseXtreamUrl, playerApiUrl, type XtreamSession } from "./session";
export { catchupExt, episodeUrl, imageUrl, liveExt, liveStreamUrl, movieUrl, timeshiftUrl, type StreamExt } from "./urls";
export { PanelError, errorKeyFor, type PanelCause, type PanelErrorKey } from "./panelError";
export { PANEL_RETRY_DELAY_MS, PANEL_TIMEOUT_MS, maskAddress, repairJson, xtreamRequest } from "./request";
export { XtreamApi } from "./api";
export * from "./normalise";
