import { useEffect, useRef, useState, type CSSProperties } from "react";
import { currentScope } from "../../platform/focusScopes";
import { useI18n } from "../i18n";

export const PIN_LENGTH = 4;

export interface PinPadProps {
  title: string;
  /** Lets a surrounding dialog name itself by the title. */
  titleId?: string;
  error?: string;
  onComplete: (pin: string) => void;
  onCancel?: () => void;
  /** While true, digits are ignored (a lock-out runs); cancel still works. */
  locked?: boolean;
}

const KEY_SIZE_PX = 56;
const DOT_SIZE_PX = 16;
const ROWS: readonly (readonly string[])[] = [
  ["1", "2", "3"],
  ["4", "5", "6"],
  ["7", "8", "9"],
  ["⌫", "0", "✕"],
];

const keyStyle: CSSProperties = {
  width: KEY_SIZE_PX,
  height: KEY_SIZE_PX,
  padding: 0,
  fontSize: "1.3rem",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

// Remote digit keys arrive as "0".."9" or, on some TVs, only as key codes:
// 48-57 for the top row, 96-105 for a numeric keypad.
function digitOf(e: KeyboardEvent): string | null {
  if (/^[0-9]$/.test(e.key)) return e.key;
  if (e.keyCode >= 48 && e.keyCode <= 57) return String(e.keyCode - 48);
  if (e.keyCode >= 96 && e.keyCode <= 105) return String(e.keyCode - 96);
  return null;
}

export function PinPad({ title, titleId, error, onComplete, onCancel, locked = false }: PinPadProps) {
  const { t } = useI18n();
  const [digits, setDigits] = useState("");
  // The typed digits also live in a ref so that two presses within one render
  // (remote key repeat) both count and the fourth completes exactly once.
  const typed = useRef("");
  const latest = useRef({ onComplete, locked });
  latest.current = { onComplete, locked };

  const type = (digit: string) => {
    if (latest.current.locked || typed.current.length >= PIN_LENGTH) return;
    const next = typed.current + digit;
    if (next.length === PIN_LENGTH) {
      typed.current = "";
      setDigits("");
      latest.current.onComplete(next);
      return;
    }
    typed.current = next;
    setDigits(next);
  };
  const typeRef = useRef(type);
  typeRef.current = type;

  const erase = () => {
    typed.current = typed.current.slice(0, -1);
    setDigits(typed.current);
  };

  // The digits are read on the window, where they arrive whatever has the
  // focus; only while no dialog is stacked above the pad are they its own.
  // Otherwise a PIN typed "into" the exit dialog would unlock what lies
  // behind it.
  const own = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const digit = digitOf(e);
      if (digit === null) return;
      const pad = own.current;
      if (!pad || !currentScope().contains(pad)) return;
      e.preventDefault();
      typeRef.current(digit);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const cell = (label: string) => {
    if (label === "✕" && !onCancel) {
      return <span key={label} aria-hidden="true" style={{ width: KEY_SIZE_PX, height: KEY_SIZE_PX }} />;
    }
    const action = label === "⌫" ? erase : label === "✕" ? onCancel : () => type(label);
    const aria = label === "⌫" ? t("a11y_pin_delete") : label === "✕" ? t("exit_no") : label;
    return (
      <button
        key={label}
        type="button"
        className="btn"
        data-sn=""
        data-sn-autofocus={label === "1" ? "" : undefined}
        data-pin-key={label}
        aria-label={aria}
        style={keyStyle}
        onClick={action}
      >
        {label}
      </button>
    );
  };

  return (
    <div ref={own} style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 18 }}>
      <div id={titleId} style={{ fontWeight: 700, fontSize: "1.1rem" }}>
        {title}
      </div>
      <div role="status" aria-live="polite" aria-label={t("a11y_pin_digits", { n: digits.length })} style={{ display: "flex", gap: 14 }}>
        {Array.from({ length: PIN_LENGTH }, (_, i) => (
          <span
            key={i}
            data-pin-dot={i < digits.length ? "filled" : "empty"}
            style={{
              width: DOT_SIZE_PX,
              height: DOT_SIZE_PX,
              borderRadius: "50%",
              background: i < digits.length ? "var(--green)" : "var(--panel-2)",
            }}
          />
        ))}
      </div>
      {error ? (
        <div role="alert" className="danger">
          {error}
        </div>
      ) : null}
      <div style={{ display: "grid", gridTemplateColumns: `repeat(3, ${KEY_SIZE_PX}px)`, gap: 12 }}>
        {ROWS.flat().map(cell)}
      </div>
    </div>
  );
}
