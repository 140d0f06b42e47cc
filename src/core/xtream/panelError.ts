import type { TextKey } from "../i18n";

export type PanelCause = "invalid-data" | "http" | "network";

/** Every failure of a panel request ends as one of these. */
export class PanelError extends Error {
  readonly cause: PanelCause;
  readonly status?: number;

  constructor(cause: PanelCause, message: string, status?: number) {
    super(message);
    this.name = "PanelError";
    this.cause = cause;
    if (status !== undefined) this.status = status;
  }
}

// Duck-typed so an error from another copy of the module still maps.
function asPanelError(err: unknown): { cause: unknown; status?: unknown } | undefined {
  if (err instanceof PanelError) return err;
  if (typeof err === "object" && err !== null && (err as { name?: unknown }).name === "PanelError") return err as { cause: unknown };
  return undefined;
}

export type PanelErrorKey = Extract<TextKey, "err_bad_data" | "err_line_rejected" | "err_panel_http" | "err_no_connection">;

/** The text a screen shows for a failed panel request. */
export function errorKeyFor(err: unknown): PanelErrorKey {
  const panel = asPanelError(err);
  if (panel?.cause === "invalid-data") return "err_bad_data";
  if (panel?.cause === "http") return panel.status === 401 || panel.status === 403 ? "err_line_rejected" : "err_panel_http";
  return "err_no_connection";
}
