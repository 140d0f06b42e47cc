import { useEffect } from "react";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import { lineKey } from "../../core/stores/hiddenGroups";
import type { SeriesItem, VodItem, XtreamSession } from "../../core/xtream";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { useStableSession } from "../common/useStableSession";
import { MovieDetails } from "./MovieDetails";
import { moviePlay, seasonQueue } from "./playback";
import { SeriesDetails } from "./SeriesDetails";
import { MOVIES, SERIES, type VodVariant } from "./variants";
import { VodBrowser } from "./VodBrowser";

export interface VodScreenProps {
  line: Line;
  onBack: () => void;
}

export interface VodBrowserScreenProps {
  session: XtreamSession;
  onBack: () => void;
  /** Defaults to the session's own line key. */
  lineKey?: string;
}

/** The message view's Back button takes the focus once it exists. */
export const MESSAGE_FOCUS_MS = 60;

export function MoviesBrowser({ session, onBack, lineKey: key }: VodBrowserScreenProps) {
  const stable = useStableSession(session);
  const line = key ?? lineKey({ kind: "xc", session: stable });
  return (
    <VodBrowser<VodItem>
      variant={MOVIES}
      session={stable}
      lineKey={line}
      onBack={onBack}
      details={({ item, categories, close, play }) => (
        <MovieDetails item={item} session={stable} onBack={close} onPlay={() => play(moviePlay(stable, item, categories, line))} />
      )}
      key={line}
    />
  );
}

export function SeriesBrowser({ session, onBack, lineKey: key }: VodBrowserScreenProps) {
  const { t } = useI18n();
  const stable = useStableSession(session);
  const line = key ?? lineKey({ kind: "xc", session: stable });
  return (
    <VodBrowser<SeriesItem>
      variant={SERIES}
      session={stable}
      lineKey={line}
      onBack={onBack}
      details={({ item, categories, close, play }) => (
        <SeriesDetails
          item={item}
          session={stable}
          onBack={close}
          onPlay={(episodes, index) => play(seasonQueue(stable, item, episodes, index, categories, line, (n) => t("episode", { n })))}
        />
      )}
      key={line}
    />
  );
}

/** What an M3U line gets: the message that these screens need an Xtream line, and a way back. */
function NeedXtream({ variant, onBack }: { variant: VodVariant; onBack: () => void }) {
  const { t } = useI18n();
  useBackHandler(() => {
    onBack();
    return true;
  });
  useEffect(() => {
    const timer = setTimeout(focusFirst, MESSAGE_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <>
      <div className="topbar">
        <div className="row gap">
          <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
            {"‹ " + t("back")}
          </button>
          <span className="title">{t(variant.heading)}</span>
        </div>
      </div>
      <div className="fill center muted" data-need-xc="">
        {t(variant.needXc)}
      </div>
    </>
  );
}

function VodScreen({ line, onBack, variant }: VodScreenProps & { variant: VodVariant }) {
  return (
    <div className="screen" data-route={variant.kind}>
      {line.kind !== "xc" ? (
        <NeedXtream variant={variant} onBack={onBack} />
      ) : variant === MOVIES ? (
        <MoviesBrowser session={line.session} onBack={onBack} lineKey={lineKey(line)} />
      ) : (
        <SeriesBrowser session={line.session} onBack={onBack} lineKey={lineKey(line)} />
      )}
    </div>
  );
}

export function MoviesScreen(props: VodScreenProps) {
  return <VodScreen {...props} variant={MOVIES} />;
}

export function SeriesScreen(props: VodScreenProps) {
  return <VodScreen {...props} variant={SERIES} />;
}
