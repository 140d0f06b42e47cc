/** The channel number being typed, top right over the video. */
export function ChannelBadge({ digits }: { digits: string }) {
  return (
    <div
      role="status"
      aria-label={digits}
      style={{
        position: "fixed",
        top: 48,
        right: 56,
        zIndex: 60,
        padding: "10px 26px",
        borderRadius: 14,
        background: "rgba(11,15,18,0.82)",
        border: "2px solid var(--green)",
        fontSize: "2.6rem",
        fontWeight: 700,
        letterSpacing: 4,
        fontFamily: "IBM Plex Mono, monospace",
      }}
    >
      {digits}
    </div>
  );
}
