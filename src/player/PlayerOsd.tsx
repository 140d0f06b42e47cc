import { useI18n } from "../core/i18n";
import type { Track } from "./avplay/track";
import type { EngineStats } from "./engines/types";
import { formatTime } from "./formatTime";

export interface PlayerOsdProps {
  title: string;
  stats: EngineStats;
  tracks: readonly Track[];
  position: number;
  duration: number;
}

const HINT_DOT = { fontWeight: 700 } as const;

/** Title, statistics, track hints and progress along the bottom edge. */
export function PlayerOsd({ title, stats, tracks, position, duration }: PlayerOsdProps) {
  const { t } = useI18n();
  const audioCount = tracks.filter((x) => x.type === "AUDIO").length;
  const hasText = tracks.some((x) => x.type === "TEXT");
  const hasStats = stats.resolution !== "" || stats.bitrate !== "" || stats.net !== "";
  const percent = duration > 0 ? Math.min(100, Math.max(0, (position / duration) * 100)) : 0;
  return (
    <div
      data-osd=""
      style={{
        position: "fixed",
        left: 0,
        right: 0,
        bottom: 0,
        zIndex: 60,
        padding: "28px 40px",
        background: "linear-gradient(transparent, rgba(0,0,0,0.8))",
      }}
    >
      <div className="brand" style={{ fontSize: "1.4rem" }}>
        {title}
      </div>
      {hasStats ? (
        <div className="row gap" data-osd-stats="" style={{ marginTop: 10, fontSize: "0.95rem", opacity: 0.8 }}>
          {stats.resolution ? <span>{stats.resolution}</span> : null}
          {stats.bitrate ? <span>{stats.bitrate}</span> : null}
          {stats.net ? <span>Net: {stats.net}</span> : null}
        </div>
      ) : null}
      {audioCount > 1 || hasText ? (
        <div className="row gap" data-osd-hints="" style={{ marginTop: 8, fontSize: "0.85rem", opacity: 0.75 }}>
          {audioCount > 1 ? (
            <span>
              <span style={{ ...HINT_DOT, color: "#34d399" }}>●</span> {t("audio_track")}
            </span>
          ) : null}
          {hasText ? (
            <span>
              <span style={{ ...HINT_DOT, color: "#fbbf24" }}>●</span> {t("subtitle_track")}
            </span>
          ) : null}
        </div>
      ) : null}
      {duration > 0 ? (
        <div style={{ marginTop: 16 }}>
          <div className="row mono" style={{ justifyContent: "space-between", fontSize: "0.85rem", opacity: 0.85, marginBottom: 6 }}>
            <span>{formatTime(position)}</span>
            <span>{formatTime(duration)}</span>
          </div>
          <div
            role="progressbar"
            aria-label={t("a11y_progress")}
            aria-valuemin={0}
            aria-valuemax={Math.floor(duration)}
            aria-valuenow={Math.floor(position)}
            aria-valuetext={`${formatTime(position)} / ${formatTime(duration)}`}
            style={{ height: 6, borderRadius: 3, background: "rgba(255,255,255,0.25)", overflow: "hidden" }}
          >
            <div style={{ width: `${percent}%`, height: "100%", background: "var(--green)", transition: "width 0.2s linear" }} />
          </div>
        </div>
      ) : null}
    </div>
  );
}
