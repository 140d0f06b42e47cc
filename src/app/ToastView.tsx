import type { CSSProperties } from "react";
import { useI18n } from "../core/i18n";
import { TOAST_LIMIT, useToasts, type ToastKind } from "../core/stores/toasts";

const EDGE: Readonly<Record<ToastKind, string>> = {
  info: "var(--line)",
  success: "var(--green)",
  error: "var(--danger)",
};

// Above every dialog (the PIN gate reports a wrong PIN through a toast).
const TOAST_LAYER = 90;

const REGION: CSSProperties = {
  position: "fixed",
  left: "50%",
  bottom: "var(--safe-y)",
  transform: "translateX(-50%)",
  zIndex: TOAST_LAYER,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  gap: 10,
  pointerEvents: "none",
  maxWidth: "calc(100% - 2 * var(--safe-x))",
};

/** The page's notices, newest at the bottom; mounted once, at the root. */
export function ToastView() {
  const { t } = useI18n();
  const toasts = useToasts().slice(-TOAST_LIMIT);
  // The live region stays in the page even when empty, so that screen
  // readers announce the first notice too.
  return (
    <div role="status" aria-live="polite" aria-label={t("a11y_notifications")} data-toasts="" style={REGION}>
      {toasts.map((item) => (
        <div
          key={item.id}
          data-toast={item.kind}
          style={{
            background: "var(--panel-2)",
            borderWidth: 2,
            borderStyle: "solid",
            borderColor: EDGE[item.kind],
            color: item.kind === "info" ? "var(--text)" : EDGE[item.kind],
            borderRadius: 14,
            padding: "12px 26px",
            fontSize: "0.9rem",
            fontWeight: 500,
            boxShadow: "0 12px 34px #0009",
            textAlign: "center",
          }}
        >
          {item.text}
        </div>
      ))}
    </div>
  );
}
