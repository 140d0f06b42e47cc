import { useMemo } from "react";
import type { XtreamSession } from "../../core/xtream";

/**
 * The device state hands out a new session object with every status poll;
 * the lists are asked again only when the line itself changes.
 */
export function useStableSession(session: XtreamSession): XtreamSession {
  const { baseUrl, username, password, token } = session;
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => session, [baseUrl, username, password, token]);
}
