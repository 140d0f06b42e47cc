import { memo, type CSSProperties, type ReactNode } from "react";

export interface SettingsSectionProps {
  title: string;
  children?: ReactNode;
}

/** A heading and its rows, with space below. */
export function SettingsSection({ title, children }: SettingsSectionProps) {
  return (
    <section className="col" style={{ gap: 8, marginBottom: 28 }}>
      <h2 style={{ fontSize: "1rem", fontWeight: 600, margin: "0 0 6px", color: "var(--muted)", letterSpacing: 0.3 }}>{title}</h2>
      {children}
    </section>
  );
}

export interface SettingsRowProps {
  label: string;
  value: string;
  onClick?: () => void;
  danger?: boolean;
  /** Finds the row again, to give it the focus back when a dialog it opened closes. */
  rowId?: string;
  style?: CSSProperties;
}

/** The accessible name of an action row: the value is left out when it says nothing. */
export function rowLabel(label: string, value: string): string {
  return value === "" || value === "›" ? label : `${label}: ${value}`;
}

const rowBase: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  gap: 16,
  width: "100%",
  padding: "14px 18px",
  borderRadius: 12,
  fontSize: "0.9rem",
  textAlign: "left",
};

/**
 * A row of a section. With an action it is a focusable button with its value
 * at the right (green, or in the danger colour); without one it only reads
 * and takes no focus.
 */
export const SettingsRow = memo(function SettingsRow({ label, value, onClick, danger = false, rowId, style }: SettingsRowProps) {
  if (!onClick) {
    return (
      <div data-settings-row={rowId} data-info-row="" style={{ ...rowBase, border: "1px solid transparent", ...style }}>
        <span className="muted">{label}</span>
        <span style={{ fontWeight: 700, overflowWrap: "anywhere", textAlign: "right" }}>{value}</span>
      </div>
    );
  }
  return (
    <button
      type="button"
      className="btn list-row"
      data-sn=""
      data-settings-row={rowId}
      aria-label={rowLabel(label, value)}
      onClick={() => onClick()}
      style={{ ...rowBase, ...style }}
    >
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
      <span style={{ fontWeight: 700, flexShrink: 0, color: danger ? "var(--danger)" : "var(--green)" }}>{value}</span>
    </button>
  );
});

/** A small muted line under the row it explains. */
export function SettingsHint({ children }: { children: ReactNode }) {
  return (
    <div className="muted" style={{ fontSize: "0.72rem", lineHeight: 1.45, padding: "0 18px 6px" }}>
      {children}
    </div>
  );
}
