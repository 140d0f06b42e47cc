import { useEffect, useRef, useState } from "react";
import { useI18n } from "../../core/i18n";
import { findField } from "../../core/m3u";
import { cleanName } from "../../core/names";
import { XtreamApi, imageUrl, type VodItem, type XtreamSession } from "../../core/xtream";
import { useBackHandler } from "../../platform/backHandlers";
import { pushFocusScope } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";

export interface MovieDetailsProps {
  item: VodItem;
  session: XtreamSession;
  onPlay: () => void;
  onBack: () => void;
}

/** Lets the dialog's buttons exist before the first focus is placed. */
export const DETAILS_FOCUS_MS = 50;
const FACT_SEPARATOR = "  ·  ";

export interface MovieFacts {
  description: string;
  facts: string;
}

/** What the dialog shows of a details answer; an empty description means none. */
export function movieFacts(answer: unknown, item: Pick<VodItem, "rating">): MovieFacts {
  const released = findField(answer, ["release_date", "releaseDate", "releasedate"]);
  const genre = findField(answer, ["genre"]);
  const rating = findField(answer, ["rating"]) || String(item.rating ?? "").trim();
  const facts = [released, genre, rating ? "★ " + rating : ""].filter((f) => f !== "").join(FACT_SEPARATOR);
  return { description: findField(answer, ["plot", "description"]), facts };
}

export function MovieDetails({ item, session, onPlay, onBack }: MovieDetailsProps) {
  const { t } = useI18n();
  const layer = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState<MovieFacts | null>(null);
  useBackHandler(() => {
    onBack();
    return true;
  });

  useEffect(() => {
    const removeScope = pushFocusScope(layer.current);
    const timer = setTimeout(focusFirst, DETAILS_FOCUS_MS);
    let live = true;
    setShown(null);
    XtreamApi.vodInfo(session, item.stream_id).then(
      (answer) => live && setShown(movieFacts(answer, item)),
      () => live && setShown({ description: "", facts: "" }),
    );
    return () => {
      live = false;
      clearTimeout(timer);
      removeScope();
    };
  }, [item, session]);

  const poster = imageUrl(session, item.stream_icon);
  return (
    <div ref={layer} style={{ position: "fixed", inset: 0, zIndex: 40, background: "rgba(11,15,18,0.96)", padding: 40, overflowY: "auto" }}>
      <div role="dialog" aria-modal="true" aria-labelledby="movie-detail-title" className="row" style={{ alignItems: "flex-start", gap: 36 }}>
        <div style={{ width: 240, height: 360, flexShrink: 0, borderRadius: 14, overflow: "hidden", background: "var(--panel-2)" }}>
          {poster ? <img src={poster} alt="" decoding="async" style={{ width: "100%", height: "100%", objectFit: "cover" }} /> : null}
        </div>
        <div className="col gap fill">
          <h1 id="movie-detail-title">{cleanName(item.name)}</h1>
          {shown?.facts ? (
            <div className="muted" data-facts="">
              {shown.facts}
            </div>
          ) : null}
          <p data-description="" style={{ maxWidth: 760, lineHeight: 1.5, margin: 0 }}>
            {shown === null ? t("loading") : shown.description || t("no_description")}
          </p>
          <div className="row gap" style={{ marginTop: 24 }}>
            <button type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={() => onPlay()}>
              {"▶ " + t("play")}
            </button>
            <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
              {t("back")}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
