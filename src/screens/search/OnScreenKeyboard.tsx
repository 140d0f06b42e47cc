import { memo, useRef, type CSSProperties } from "react";
import { useI18n, type TextKey } from "../../core/i18n";
import { Icon } from "../../ui/shared/Icon";

/** The keys that edit rather than type a character. */
export type EditKey = "space" | "backspace" | "clear";
export type KeyboardKey = string;

/** Six rows: the letters, then the digits, then the editing keys. */
export const KEYBOARD_ROWS: readonly (readonly KeyboardKey[])[] = [
  ["A", "B", "C", "D", "E", "F", "G"],
  ["H", "I", "J", "K", "L", "M", "N"],
  ["O", "P", "Q", "R", "S", "T", "U"],
  ["V", "W", "X", "Y", "Z", "0", "1"],
  ["2", "3", "4", "5", "6", "7", "8"],
  ["9", "space", "backspace", "clear"],
];

export const KEY_WIDTH_PX = 78;
export const KEY_HEIGHT_PX = 66;
export const SPACE_WIDTH_PX = 172;
export const KEY_GAP_PX = 8;
/** Seven keys and their gaps: the width of the left column. */
export const KEYBOARD_WIDTH_PX = 7 * KEY_WIDTH_PX + 6 * KEY_GAP_PX;

const EDIT_KEYS: Readonly<Record<EditKey, { icon: string; label: TextKey }>> = {
  space: { icon: "space", label: "kb_space" },
  backspace: { icon: "backspace", label: "kb_backspace" },
  clear: { icon: "eraser", label: "kb_clear" },
};

function isEditKey(key: KeyboardKey): key is EditKey {
  return Object.prototype.hasOwnProperty.call(EDIT_KEYS, key);
}

/** The text after pressing `key`; there is no length limit. */
export function applyKey(value: string, key: KeyboardKey): string {
  switch (key) {
    case "space":
      return value + " ";
    case "backspace":
      // By code point, so an emoji pasted in by no one still goes whole.
      return Array.from(value).slice(0, -1).join("");
    case "clear":
      return "";
    default:
      return value + key;
  }
}

export interface OnScreenKeyboardProps {
  value: string;
  onChange: (next: string) => void;
}

const keyStyle: CSSProperties = {
  height: KEY_HEIGHT_PX,
  padding: 0,
  fontSize: "1.05rem",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

/**
 * The only way to type a query: a remote has no letters, and the hardware
 * keyboard's characters are not read, so what is typed is always what the
 * field shows.
 */
export const OnScreenKeyboard = memo(function OnScreenKeyboard({ value, onChange }: OnScreenKeyboardProps) {
  const { t } = useI18n();
  // Two presses within one render (a held remote key) both count.
  const latest = useRef(value);
  latest.current = value;
  const press = (key: KeyboardKey) => {
    const next = applyKey(latest.current, key);
    latest.current = next;
    onChange(next);
  };
  return (
    <div role="group" aria-label={t("a11y_keyboard")} className="col" style={{ gap: KEY_GAP_PX, width: KEYBOARD_WIDTH_PX }}>
      {KEYBOARD_ROWS.map((row, r) => (
        <div key={r} className="row" style={{ gap: KEY_GAP_PX }}>
          {row.map((key) => {
            const edit = isEditKey(key) ? EDIT_KEYS[key] : null;
            return (
              <button
                key={key}
                type="button"
                className="btn"
                data-sn=""
                data-kb-key={key}
                aria-label={edit ? t(edit.label) : key}
                style={{ ...keyStyle, width: key === "space" ? SPACE_WIDTH_PX : KEY_WIDTH_PX }}
                onClick={() => press(key)}
              >
                {edit ? <Icon name={edit.icon} size={26} /> : key}
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
});
