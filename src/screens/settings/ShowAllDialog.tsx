import { useEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";
import { useBackHandler } from "../../platform/backHandlers";
import { pushFocusScope } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";

/** Lets the dialog's buttons be laid out before the first focus is placed. */
const SHOW_ALL_FOCUS_MS = 30;

export interface ShowAllDialogProps {
  n: number;
  onDa: () => void;
  onNu: () => void;
}

/** Asks before every hidden group of the line is shown again; Back answers no. */
export function ShowAllDialog({ n, onDa, onNu }: ShowAllDialogProps) {
  const { t } = useI18n();
  const layer = useRef<HTMLDivElement>(null);

  useBackHandler(() => {
    onNu();
    return true;
  });

  useEffect(() => {
    const pop = pushFocusScope(layer.current);
    const timer = setTimeout(focusFirst, SHOW_ALL_FOCUS_MS);
    return () => {
      clearTimeout(timer);
      pop();
    };
  }, []);

  return (
    <div ref={layer} className="col center" style={{ position: "fixed", inset: 0, background: "rgba(4,7,9,0.92)", zIndex: 60 }}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="show-all-title"
        className="col center gap"
        style={{ background: "var(--panel-2)", border: "1px solid var(--line)", borderRadius: 20, padding: "40px 56px", minWidth: 420 }}
      >
        <div id="show-all-title" style={{ fontSize: "1.3rem", fontWeight: 600 }}>
          {t("groups_show_all_q", { n })}
        </div>
        <div className="row gap" style={{ justifyContent: "center", marginTop: 8 }}>
          <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onNu()}>
            {t("exit_no")}
          </button>
          <button type="button" className="btn primary" data-sn="" onClick={() => onDa()}>
            {t("groups_show_all")}
          </button>
        </div>
      </div>
    </div>
  );
}
