import { useEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";
import { pushFocusScope } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";

/** Lets the dialog's tiles be laid out before the first focus is placed. */
const EXIT_DIALOG_FOCUS_MS = 30;

export interface ExitDialogProps {
  onExit: () => void;
  onCancel: () => void;
}

const TILE_STYLE = { padding: "14px 36px", borderRadius: 14, fontSize: "1.05rem" } as const;

/**
 * Asks before leaving the application. It handles no Back key itself: the
 * screen that shows it decides what Back does.
 */
export function ExitDialog({ onExit, onCancel }: ExitDialogProps) {
  const { t } = useI18n();
  const overlay = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const pop = pushFocusScope(overlay.current);
    const timer = setTimeout(focusFirst, EXIT_DIALOG_FOCUS_MS);
    return () => {
      clearTimeout(timer);
      pop();
    };
  }, []);

  return (
    <div
      ref={overlay}
      className="col center"
      style={{ position: "fixed", inset: 0, background: "rgba(4,7,9,0.92)", zIndex: 70 }}
    >
      <div
        className="col center gap"
        role="dialog"
        aria-modal="true"
        aria-labelledby="exit-confirm-title"
        style={{
          background: "var(--panel-2)",
          border: "1px solid var(--line)",
          borderRadius: 20,
          padding: "40px 56px",
          minWidth: 420,
        }}
      >
        <div id="exit-confirm-title" style={{ fontSize: "1.4rem", fontWeight: 600, marginBottom: 8 }}>
          {t("exit_title")}
        </div>
        <div className="row gap" style={{ justifyContent: "center", marginTop: 8 }}>
          <div
            className="tile"
            role="button"
            tabIndex={0}
            data-sn=""
            data-sn-autofocus=""
            aria-label={t("exit_no")}
            style={TILE_STYLE}
            onClick={() => onCancel()}
          >
            {t("exit_no")}
          </div>
          <div className="tile" role="button" tabIndex={0} data-sn="" aria-label={t("exit_yes")} style={TILE_STYLE} onClick={() => onExit()}>
            {t("exit_yes")}
          </div>
        </div>
      </div>
    </div>
  );
}
