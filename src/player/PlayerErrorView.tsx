import { useEffect } from "react";
import { useI18n } from "../core/i18n";
import { focusFirst } from "../platform/navigation";
import { EmptyState } from "../ui/shared/EmptyState";
import { PLAYBACK_ERROR } from "./engines/types";

/** Lets the buttons be laid out before the first focus is placed. */
const ERROR_VIEW_FOCUS_MS = 30;

export interface PlayerErrorViewProps {
  /** The engine's message, or empty when the stream stalled or ended. */
  error: string;
  canRetry: boolean;
  onRetry(): void;
  onBack(): void;
}

/** The translated generic text and the engines' own "playback error" both mean: no details. */
export function isGenericError(error: string, translated: string): boolean {
  return error === translated || error.toLowerCase() === PLAYBACK_ERROR;
}

export function PlayerErrorView({ error, canRetry, onRetry, onBack }: PlayerErrorViewProps) {
  const { t } = useI18n();
  useEffect(() => {
    const timer = setTimeout(focusFirst, ERROR_VIEW_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);

  const stalled = error === "";
  const title = stalled ? t("stream_stalled") : t("playback_error");
  const hint = stalled ? t("stream_stalled_hint") : isGenericError(error, t("playback_error")) ? t("playback_error_hint") : error;
  return (
    <div className="col center" data-player-error="" style={{ position: "fixed", inset: 0, zIndex: 60, background: "rgba(11,15,18,0.9)" }}>
      <EmptyState icon="alert" tone="error" title={title} hint={hint}>
        <div className="row gap" style={{ justifyContent: "center", marginTop: 8 }}>
          {canRetry ? (
            <button type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={() => onRetry()}>
              {t("retry")}
            </button>
          ) : null}
          <button type="button" className="btn" data-sn="" data-sn-autofocus={canRetry ? undefined : ""} onClick={() => onBack()}>
            {t("back")}
          </button>
        </div>
      </EmptyState>
    </div>
  );
}
