import { useEffect } from "react";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import { lineKey } from "../../core/stores/hiddenGroups";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { GUIDE_FOCUS_MS, GuideGrid } from "./GuideGrid";

export interface TvGuideScreenProps {
  line: Line;
  onBack: () => void;
}

/** What an M3U line gets: the message that the guide needs an Xtream line, and a way back. */
function NeedXtream({ onBack }: { onBack: () => void }) {
  const { t } = useI18n();
  useBackHandler(() => {
    onBack();
    return true;
  });
  useEffect(() => {
    const timer = setTimeout(focusFirst, GUIDE_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="screen" data-route="epg">
      <div className="fill center col gap" data-need-xc="">
        <div className="muted">{t("epg_only_xtream")}</div>
        <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
          {t("back")}
        </button>
      </div>
    </div>
  );
}

/** The TV guide: the grid for an Xtream line (a new line starts afresh), a message otherwise. */
export function TvGuideScreen({ line, onBack }: TvGuideScreenProps) {
  if (line.kind !== "xc") return <NeedXtream onBack={onBack} />;
  return <GuideGrid key={lineKey(line)} session={line.session} onBack={onBack} />;
}
