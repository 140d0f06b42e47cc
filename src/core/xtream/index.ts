export { isTokenSession, parseXtreamUrl, playerApiUrl, type XtreamSession } from "./session";
export { catchupExt, episodeUrl, imageUrl, liveExt, liveStreamUrl, movieUrl, timeshiftUrl, type StreamExt } from "./urls";
export { PanelError, errorKeyFor, type PanelCause, type PanelErrorKey } from "./panelError";
export { LIST_ACTIONS, PANEL_RETRY_DELAY_MS, PANEL_TIMEOUT_MS, maskAddress, panelTimeLimit, repairJson, xtreamRequest } from "./request";
export { answerDigest } from "./answerDigest";
export { categoryNames } from "./categoryNames";
export { XtreamApi } from "./api";
export * from "./normalise";
