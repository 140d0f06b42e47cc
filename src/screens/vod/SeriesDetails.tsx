import { useEffect, useRef, useState } from "react";
import { useI18n } from "../../core/i18n";
import { findField } from "../../core/m3u";
import { cleanName } from "../../core/names";
import { XtreamApi, errorKeyFor, type PanelErrorKey, type SeriesItem, type XtreamSession } from "../../core/xtream";
import { useBackHandler } from "../../platform/backHandlers";
import { pushFocusScope } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";
import { EmptyState } from "../../ui/shared/EmptyState";
import { Spinner } from "../../ui/shared/Spinner";
import { seasonsOf, type Episode, type Season } from "./episodes";

export interface SeriesDetailsProps {
  item: SeriesItem;
  session: XtreamSession;
  onPlay: (episodes: readonly Episode[], index: number) => void;
  onBack: () => void;
}

/** After loading and after each season change, once the cards exist. */
export const SERIES_FOCUS_MS = 60;

type Loaded = { kind: "loading" } | { kind: "error"; key: PanelErrorKey } | { kind: "ready"; seasons: Season[]; description: string };

export function SeriesDetails({ item, session, onPlay, onBack }: SeriesDetailsProps) {
  const { t } = useI18n();
  const layer = useRef<HTMLDivElement>(null);
  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });
  const [chosen, setChosen] = useState(0);
  useBackHandler(() => {
    onBack();
    return true;
  });

  useEffect(() => pushFocusScope(layer.current), []);

  useEffect(() => {
    let live = true;
    setLoaded({ kind: "loading" });
    setChosen(0);
    XtreamApi.seriesInfo(session, item.series_id).then(
      (answer) => {
        if (!live) return;
        const description = findField(answer, ["plot", "description"]) || String(item.plot ?? "").trim();
        setLoaded({ kind: "ready", seasons: seasonsOf(answer), description });
      },
      (err: unknown) => live && setLoaded({ kind: "error", key: errorKeyFor(err) }),
    );
    return () => {
      live = false;
    };
  }, [item, session]);

  const loading = loaded.kind === "loading";
  useEffect(() => {
    if (loading) return;
    const timer = setTimeout(focusFirst, SERIES_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [loading, chosen]);

  const name = cleanName(item.name);
  const back = (first: boolean) => (
    <button type="button" className="btn" data-sn="" data-sn-autofocus={first ? "" : undefined} onClick={() => onBack()}>
      {t("back")}
    </button>
  );

  let body;
  if (loaded.kind === "loading") {
    body = (
      <div className="fill center">
        <Spinner />
      </div>
    );
  } else if (loaded.kind === "error") {
    body = (
      <div className="fill center">
        <EmptyState icon="alert" tone="error" title={name} hint={t(loaded.key)}>
          {back(true)}
        </EmptyState>
      </div>
    );
  } else {
    const season = loaded.seasons[chosen];
    body = (
      <>
        <div className="row" style={{ justifyContent: "space-between", marginBottom: 12 }}>
          <h1>{name}</h1>
          {back(false)}
        </div>
        {loaded.description ? (
          <p className="muted" style={{ maxHeight: "3.6em", overflow: "hidden", lineHeight: 1.2, margin: "0 0 16px", maxWidth: 1100 }}>
            {loaded.description}
          </p>
        ) : null}
        <div role="group" aria-label={t("a11y_seasons")} style={{ display: "flex", flexWrap: "wrap", gap: 10, marginBottom: 16 }}>
          {loaded.seasons.map((s, i) => (
            <button
              key={s.key}
              type="button"
              className={i === chosen ? "btn primary" : "btn"}
              aria-pressed={i === chosen}
              data-sn=""
              data-season={s.key}
              onClick={() => setChosen(i)}
            >
              {t("season", { n: s.key })}
            </button>
          ))}
        </div>
        <div role="group" aria-label={t("a11y_episodes")} className="fill" style={{ overflowY: "auto", padding: 4 }}>
          {season && season.episodes.length > 0 ? (
            season.episodes.map((e, i) => <EpisodeCard key={`${season.key}:${i}`} episode={e} position={i + 1} first={i === 0} onPlay={() => onPlay(season.episodes, i)} />)
          ) : (
            <div className="muted">{t("no_episodes")}</div>
          )}
        </div>
      </>
    );
  }

  return (
    <div
      ref={layer}
      className="col"
      style={{ position: "fixed", inset: 0, zIndex: 40, background: "rgba(11,15,18,0.96)", padding: 30, boxSizing: "border-box" }}
    >
      <div role="dialog" aria-modal="true" aria-label={name} className="col fill">
        {body}
      </div>
    </div>
  );
}

interface EpisodeCardProps {
  episode: Episode;
  position: number;
  first: boolean;
  onPlay: () => void;
}

function EpisodeCard({ episode, position, first, onPlay }: EpisodeCardProps) {
  const { t } = useI18n();
  const text = `${position}. ${episode.title || t("episode", { n: position })}`;
  return (
    <div
      role="button"
      tabIndex={-1}
      data-sn=""
      data-sn-autofocus={first ? "" : undefined}
      data-episode={position}
      aria-label={episode.duration ? `${text}, ${episode.duration}` : text}
      className="card row"
      onClick={onPlay}
      style={{ padding: "14px 18px", marginBottom: 10, cursor: "pointer", alignItems: "center", gap: 16 }}
    >
      <div className="fill col">
        <div style={{ fontWeight: 700 }}>{text}</div>
        {episode.plot ? (
          <div className="muted" style={{ fontSize: "0.85rem", marginTop: 4, overflow: "hidden", display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical" }}>
            {episode.plot}
          </div>
        ) : null}
      </div>
      {episode.duration ? <span className="muted mono">{episode.duration}</span> : null}
      <span className="green" aria-hidden="true">
        ▶
      </span>
    </div>
  );
}
