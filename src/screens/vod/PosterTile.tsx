import { memo, useState } from "react";
import { cleanName } from "../../core/names";

export interface PosterTileProps {
  title: string;
  img?: string;
  dataId?: string;
  onClick: () => void;
  onFocus?: () => void;
}

/** The caption under the frame: two lines at most, in a box of fixed height so rows never reflow. */
export const CAPTION_PX = 40;

export const PosterTile = memo(function PosterTile({ title, img, dataId, onClick, onFocus }: PosterTileProps) {
  const shown = cleanName(title);
  // A poster that fails to load shows the title, as a title without one does.
  const [failed, setFailed] = useState<string | undefined>(undefined);
  const picture = img !== undefined && img !== failed ? img : undefined;
  return (
    <div
      role="button"
      tabIndex={-1}
      aria-label={shown}
      data-sn=""
      data-poster={dataId}
      className="poster"
      onClick={onClick}
      onFocus={onFocus}
      style={{ cursor: "pointer", borderRadius: 12, padding: 4, transition: "transform 0.08s ease" }}
    >
      <div className="ratio ratio-2x3" style={{ borderRadius: 10, overflow: "hidden", background: "var(--panel-2)" }}>
        {picture ? (
          <img
            src={picture}
            alt=""
            loading="lazy"
            decoding="async"
            draggable={false}
            onError={() => setFailed(picture)}
            style={{ width: "100%", height: "100%", objectFit: "cover" }}
          />
        ) : (
          <div className="center muted" style={{ padding: 10, fontSize: "0.8rem", textAlign: "center" }}>
            {shown}
          </div>
        )}
      </div>
      <div
        style={{
          height: CAPTION_PX,
          marginTop: 6,
          fontSize: "0.85rem",
          lineHeight: "20px",
          overflow: "hidden",
          display: "-webkit-box",
          WebkitLineClamp: 2,
          WebkitBoxOrient: "vertical",
        }}
      >
        {shown}
      </div>
    </div>
  );
});
