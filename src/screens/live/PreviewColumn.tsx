import { memo } from "react";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import type { LiveChannel } from "./channels";
import { usePreview, useSelectedChannel, type LiveSelection } from "./liveSelection";
import { PreviewPane } from "./PreviewPane";
import { ShortEpgPanel } from "./ShortEpgPanel";

export interface PreviewColumnProps {
  line: Line;
  /** The current group's channels, of which the selection names one. */
  list: readonly LiveChannel[];
  selection: LiveSelection;
  favourites: ReadonlySet<string>;
  onToggleFavourite: (channel: LiveChannel) => void;
  onWatch: () => void;
}

/**
 * The preview, the selected channel's name and guide, and its two actions.
 * The name shows at once; the picture and the guide show the preview.
 */
export const PreviewColumn = memo(function PreviewColumn({ line, list, selection, favourites, onToggleFavourite, onWatch }: PreviewColumnProps) {
  const { t } = useI18n();
  const selected = useSelectedChannel(selection, list);
  const preview = usePreview(selection);
  const favourite = selected ? favourites.has(selected.favouriteKey) : false;

  return (
    <div className="col gap" style={{ width: "42%", minWidth: 0 }}>
      <div className="ratio ratio-16x9" style={{ background: "#000", borderRadius: 12, overflow: "hidden" }}>
        <PreviewPane url={preview?.url ?? null} />
      </div>
      {selected ? (
        <>
          <div style={{ fontSize: "1.1rem", fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} data-selected-label="">
            {selected.label}
          </div>
          <div className="fill" style={{ overflow: "hidden" }}>
            {line.kind === "xc" && preview?.sid !== undefined ? (
              <ShortEpgPanel session={line.session} sid={preview.sid} />
            ) : (
              <div className="muted" data-epg="none">
                {t("no_epg")}
              </div>
            )}
          </div>
          <div className="row gap">
            <button
              type="button"
              className="btn"
              data-sn=""
              aria-pressed={favourite}
              aria-label={`${t("favorite")}: ${selected.label}`}
              onClick={() => onToggleFavourite(selected)}
            >
              {favourite ? "★ " + t("saved") : "☆ " + t("favorite")}
            </button>
            <button type="button" className="btn primary" data-sn="" aria-label={`${t("watch_now")}: ${selected.label}`} onClick={onWatch}>
              {"▶ " + t("watch_now")}
            </button>
          </div>
        </>
      ) : null}
    </div>
  );
});
