import { memo } from "react";
import { useI18n } from "../../core/i18n";
import { LiveClock } from "./LiveClock";

const LEGEND: readonly [string, "tile_favorites" | "tile_movies" | "tile_series" | "menu"][] = [
  ["#ef4444", "tile_favorites"],
  ["#34d399", "tile_movies"],
  ["#fbbf24", "tile_series"],
  ["#3b82f6", "menu"],
];

export interface LiveTopBarProps {
  heading: string;
  onBack: () => void;
}

/** Back, the current group's name, what the colour keys do, and the time. */
export const LiveTopBar = memo(function LiveTopBar({ heading, onBack }: LiveTopBarProps) {
  const { t } = useI18n();
  return (
    <div className="topbar">
      <div className="row gap">
        <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
          {"‹ " + t("back")}
        </button>
        <span className="title" data-heading="">
          {heading}
        </span>
      </div>
      <div className="row gap">
        {LEGEND.map(([colour, text]) => (
          <span key={text} className="row gap-s muted" style={{ fontSize: "0.7rem" }}>
            <span style={{ color: colour }}>●</span>
            <span>{t(text)}</span>
          </span>
        ))}
        <LiveClock />
      </div>
    </div>
  );
});
