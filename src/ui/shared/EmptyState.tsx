import type { ReactNode } from "react";
import { Icon } from "./widgetStandIns";

export type EmptyStateTone = "neutral" | "error";

export interface EmptyStateProps {
  /** A shared icon name. */
  icon?: string;
  /** Texts arrive translated: callers fill in their own parameters. */
  title: string;
  hint?: string;
  tone?: EmptyStateTone;
  /** For instance a retry or back button. */
  children?: ReactNode;
}

/** The view of an empty or failed list. */
export function EmptyState({ icon = "empty", title, hint, tone = "neutral", children }: EmptyStateProps) {
  const error = tone === "error";
  return (
    <div
      className="col center gap-s"
      role={error ? "alert" : "status"}
      style={{ textAlign: "center", maxWidth: 640, padding: 24 }}
    >
      <span
        className="empty-icon"
        style={{ display: "inline-flex", color: error ? "var(--danger)" : "var(--muted)", opacity: error ? 0.9 : 0.55 }}
      >
        <Icon name={icon} size={84} />
      </span>
      <div style={{ fontSize: "1.15rem", fontWeight: 600, color: error ? "var(--danger)" : "var(--text)" }}>{title}</div>
      {hint ? (
        <div className="muted" style={{ fontSize: "0.85rem", lineHeight: 1.4 }}>
          {hint}
        </div>
      ) : null}
      {children}
    </div>
  );
}
