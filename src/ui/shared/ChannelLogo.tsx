import { memo, useState, type CSSProperties } from "react";

export interface ChannelLogoProps {
  /** The logo's address; none shows the stand-in. */
  src?: string;
  /** Width and height of the box, in px: the row never reflows when the logo arrives. */
  size: number;
  /** Shown without a logo, and in place of one that fails to load. */
  standIn?: string;
  /** Where screens differ: the box's margin, background and text size. */
  style?: CSSProperties;
}

/** A channel's logo in a fixed box, as every list shows it. */
export const ChannelLogo = memo(function ChannelLogo({ src, size, standIn = "TV", style }: ChannelLogoProps) {
  // The address that failed: another address is tried afresh.
  const [failed, setFailed] = useState<string | undefined>(undefined);
  const shown = src && src !== failed ? src : undefined;
  return (
    <span
      className="center"
      data-logo=""
      style={{ width: size, height: size, flexShrink: 0, borderRadius: 6, overflow: "hidden", background: "var(--panel)", ...style }}
    >
      {shown ? (
        <img src={shown} alt="" loading="lazy" decoding="async" width={size} height={size} onError={() => setFailed(shown)} style={{ objectFit: "contain" }} />
      ) : (
        <span className="muted">{standIn}</span>
      )}
    </span>
  );
});
