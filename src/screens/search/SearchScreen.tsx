import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import { cleanName } from "../../core/names";
import { useParental } from "../../core/parental";
import { isStreamId } from "../../core/stores/continueWatching";
import { lineKey } from "../../core/stores/hiddenGroups";
import { attributeSelector } from "../../platform/attributeSelector";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { usePlayerHost } from "../../player/usePlayerHost";
import { ChannelLogo } from "../../ui/shared/ChannelLogo";
import { EmptyState } from "../../ui/shared/EmptyState";
import { WindowedList } from "../common/WindowedList";
import { Spinner } from "../../ui/shared/Spinner";
import { KEYBOARD_WIDTH_PX, OnScreenKeyboard } from "./OnScreenKeyboard";
import { isSearchable, searchResults, type SearchResult } from "./searchResults";
import { useDebounced } from "./useDebounced";
import { failedText, useSearchSources } from "./useSearchSources";

export interface SearchScreenProps {
  line: Line;
  onBack: () => void;
}

/** Lets the layout settle before the first focus is placed. */
export const SEARCH_FOCUS_MS = 60;
/** Marks the first frame that shows a query's results, for the benchmark's clock. */
export const RESULTS_PAINTED_MARK = "velora:search-results-painted";

const LOGO_PX = 34;
const LOGO_STYLE = { background: "var(--panel-2)", fontSize: "0.55rem" };
/** One result row and the gap under it; fixed, so only the rows near the view are drawn. */
export const RESULT_ROW_PX = 54;

/** Finds a result's row again once the screen has drawn its content after the player. */
export function resultSelector(rowId: string): string {
  return attributeSelector("data-result", rowId);
}

/** Row ids: the result's key, made unique where a panel lists one stream twice. */
export function rowIds(results: readonly SearchResult[]): string[] {
  const seen = new Map<string, number>();
  return results.map((r) => {
    const n = seen.get(r.key) ?? 0;
    seen.set(r.key, n + 1);
    return n === 0 ? r.key : `${r.key}#${n}`;
  });
}

interface ResultRowProps {
  result: SearchResult;
  rowId: string;
  index: number;
  top: number;
  kindLabel: string;
  onOpen: (result: SearchResult, rowId: string) => void;
}

const ResultRow = memo(function ResultRow({ result, rowId, index, top, kindLabel, onOpen }: ResultRowProps) {
  const name = cleanName(result.name);
  return (
    <div
      role="option"
      aria-selected={false}
      aria-label={`${name}, ${kindLabel}`}
      tabIndex={-1}
      data-sn=""
      data-result={rowId}
      data-index={index}
      className="row gap"
      onClick={() => onOpen(result, rowId)}
      style={{
        position: "absolute",
        top,
        left: 0,
        right: 0,
        height: RESULT_ROW_PX - 6,
        // A row's box is fixed: restyling it (the focus ring) touches no other row.
        contain: "strict",
        padding: "0 14px",
        borderRadius: 10,
        cursor: "pointer",
      }}
    >
      <ChannelLogo src={result.logo} size={LOGO_PX} standIn={result.type === "movie" ? "VOD" : "TV"} style={LOGO_STYLE} />
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {name}
      </span>
      <span className="muted mono" style={{ fontSize: "0.65rem" }}>
        {kindLabel}
      </span>
    </div>
  );
});

function markPainted(): void {
  requestAnimationFrame(() => {
    try {
      performance.mark(RESULTS_PAINTED_MARK);
    } catch {
      // no User Timing: nothing to mark
    }
  });
}

/** Channels and films of the current line found by a part of their name. A new line starts afresh. */
export function SearchScreen(props: SearchScreenProps) {
  return <SearchBody key={lineKey(props.line)} {...props} />;
}

function SearchBody({ line, onBack }: SearchScreenProps) {
  const { t } = useI18n();
  const [text, setText] = useState("");
  const query = useDebounced(text);
  const { sources, loading } = useSearchSources(line);
  const parental = useParental();
  const host = usePlayerHost();
  const openPlayer = host.open;

  const results = useMemo(() => searchResults(sources, query, parental.enabled), [sources, query, parental.enabled]);
  const ids = useMemo(() => rowIds(results), [results]);
  // The list is drawn afresh after the player and draws only the rows near
  // its top: the opened result's row is kept drawn, so the focus can go back
  // to it however far down it was.
  const [openedRow, setOpenedRow] = useState<string | null>(null);
  const openedIndex = useMemo(() => (openedRow === null ? -1 : ids.indexOf(openedRow)), [ids, openedRow]);

  useBackHandler(() => {
    onBack();
    return true;
  });

  // After the player the host puts the focus back on the result row; the
  // first focus only lands where nothing holds it.
  const playerOpen = host.isOpen;
  useEffect(() => {
    if (playerOpen) return;
    const timer = setTimeout(focusFirst, SEARCH_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [playerOpen]);

  const linie = lineKey(line);
  const onOpen = useCallback(
    (r: SearchResult, rowId: string) => {
      const movie = r.type === "movie";
      // A film without an id cannot be told from every other such film:
      // it plays without a place to resume from.
      const resumable = movie && r.id !== undefined && isStreamId(r.id);
      setOpenedRow(rowId);
      openPlayer(
        {
          url: r.url,
          title: cleanName(r.name),
          live: !movie,
          resume: resumable
            ? { kind: "movie", id: r.id as string, name: r.name, poster: r.logo, ext: r.ext ?? "", catId: r.catId, catName: r.catName, linie }
            : undefined,
        },
        { focusSelector: resultSelector(rowId) },
      );
    },
    [openPlayer, linie],
  );

  // The benchmark's clock: the outcome of a query on screen, found or not.
  const paintedFor = useRef<readonly SearchResult[] | null>(null);
  useEffect(() => {
    if (paintedFor.current === results) return;
    paintedFor.current = results;
    markPainted();
  }, [results]);

  const movieLabel = t("tile_movies");
  const liveLabel = t("tile_live");
  const renderRow = useCallback(
    (i: number, top: number) => (
      <ResultRow key={ids[i]} result={results[i]} rowId={ids[i]} index={i} top={top} kindLabel={results[i].type === "movie" ? movieLabel : liveLabel} onOpen={onOpen} />
    ),
    [results, ids, movieLabel, liveLabel, onOpen],
  );

  // The player replaces the drawing; the typed text and the results live on.
  if (host.view) return host.view;

  let body;
  if (loading) {
    body = <Spinner />;
  } else if (!isSearchable(query)) {
    body = <EmptyState icon="search" title={t("search_prompt")} hint={t("search_hint")} />;
  } else if (results.length === 0) {
    const failed = sources?.failed ?? [];
    body =
      failed.length > 0 ? (
        <EmptyState icon="alert" tone="error" title={t("no_results")} hint={t("search_partial", { what: failedText(failed) })} />
      ) : (
        <EmptyState icon="empty" title={t("no_results")} hint={t("no_results_hint")} />
      );
  } else {
    body = <WindowedList name="results" role="listbox" label={t("a11y_results")} className="fill" count={results.length} rowHeight={RESULT_ROW_PX} anchor={openedIndex} renderRow={renderRow} />;
  }

  return (
    <div className="screen" data-route="search">
      <div className="topbar">
        <div className="row gap">
          <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
            {"‹ " + t("back")}
          </button>
          <span className="title">{t("tile_search")}</span>
        </div>
      </div>
      <div className="row fill" style={{ alignItems: "stretch", gap: 28, marginTop: 16, minHeight: 0 }}>
        <div className="col" style={{ width: KEYBOARD_WIDTH_PX, gap: 16, flexShrink: 0 }}>
          <div
            role="textbox"
            aria-readonly="true"
            aria-label={t("a11y_search_field")}
            aria-live="polite"
            data-search-field=""
            style={{
              padding: "14px 18px",
              borderRadius: 12,
              border: "1px solid var(--line)",
              background: "var(--panel)",
              fontSize: "1.1rem",
              whiteSpace: "pre",
              overflow: "hidden",
              textOverflow: "ellipsis",
            }}
          >
            {text !== "" ? text : <span className="muted">{t("search_hint")}</span>}
          </div>
          <OnScreenKeyboard value={text} onChange={setText} />
        </div>
        <div className={results.length > 0 && !loading ? "col fill" : "fill center"} style={{ minHeight: 0 }}>
          {body}
        </div>
      </div>
    </div>
  );
}
