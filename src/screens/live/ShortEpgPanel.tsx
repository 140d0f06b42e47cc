import { memo, useEffect, useState } from "react";
import { useI18n } from "../../core/i18n";
import type { XtreamSession } from "../../core/xtream";
import { loadShortEpg, type ShortEpgRow } from "./shortEpg";

export interface ShortEpgPanelProps {
  session: XtreamSession;
  sid: number;
}

/** What is on now and next on one channel; asked afresh for every channel shown. */
export const ShortEpgPanel = memo(function ShortEpgPanel({ session, sid }: ShortEpgPanelProps) {
  const { t } = useI18n();
  const [rows, setRows] = useState<ShortEpgRow[] | null>(null);

  useEffect(() => {
    let current = true;
    setRows(null);
    void loadShortEpg(session, sid).then((found) => {
      // A late answer for a channel already left is dropped.
      if (current) setRows(found);
    });
    return () => {
      current = false;
    };
  }, [session, sid]);

  if (rows === null) return <div className="muted" data-epg="loading">{t("loading_epg")}</div>;
  if (rows.length === 0) return <div className="muted" data-epg="none">{t("no_epg")}</div>;
  return (
    <div className="col gap-s" data-epg="rows" style={{ fontSize: "0.8rem" }}>
      {rows.map((row, i) => (
        <div key={i} className="row" style={i === 0 ? { color: "var(--green)" } : undefined}>
          <span className="mono" style={{ minWidth: 110, marginRight: 12, flexShrink: 0, whiteSpace: "nowrap" }}>
            {row.time}
          </span>
          <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.title}</span>
        </div>
      ))}
    </div>
  );
});
