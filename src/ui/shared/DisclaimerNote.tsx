import { useI18n } from "../../core/i18n";

export interface DisclaimerNoteProps {
  compact?: boolean;
}

/** States that the player sells no playlists. */
export function DisclaimerNote({ compact = false }: DisclaimerNoteProps) {
  const { t } = useI18n();
  return (
    <div
      role="note"
      className="col"
      style={{
        textAlign: "center",
        maxWidth: 760,
        flex: "0 0 auto",
        border: "1px solid var(--line)",
        borderRadius: 12,
        background: "rgba(139,154,167,0.06)",
        marginTop: compact ? 10 : 18,
        padding: compact ? "10px 14px" : "14px 20px",
      }}
    >
      <div style={{ fontWeight: 600, marginBottom: 5, fontSize: compact ? "0.8rem" : "0.9rem" }}>{t("disclaimer_title")}</div>
      <div className="muted" style={{ lineHeight: 1.45, fontSize: compact ? "0.7rem" : "0.76rem" }}>
        {t("disclaimer_body")}
      </div>
    </div>
  );
}
