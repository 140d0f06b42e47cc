import { useCallback, useEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { useI18n } from "../core/i18n";
import { PLAYER_STATE_EVENT, onBusEvent, sendPlayerCmd, type PlayerState } from "../core/net/windowBus";
import {
  HIDE_AFTER_MS,
  SEEK_STEP_S,
  callMpv,
  clearPageBackground,
  fillPercent,
  onMpvActivity,
  readPlayerState,
  requestShow,
  seekFraction,
} from "./controlsBarSupport";
import { formatTime } from "./formatTime";

const GREEN = "var(--green, #34d399)";

const barStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  display: "flex",
  flexDirection: "column",
  justifyContent: "flex-end",
  gap: 6,
  padding: "8px 16px 10px",
  background: "linear-gradient(rgba(0,0,0,0), rgba(0,0,0,0.55) 45%, rgba(0,0,0,0.88))",
  color: "#fff",
  fontFamily: "inherit",
  userSelect: "none",
  WebkitUserSelect: "none",
};

const ellipsis: CSSProperties = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 };

const buttonStyle: CSSProperties = {
  background: "rgba(255,255,255,0.10)",
  border: "1px solid rgba(255,255,255,0.18)",
  color: "#fff",
  borderRadius: 8,
  padding: "7px 11px",
  fontSize: "0.95rem",
  lineHeight: 1,
  cursor: "pointer",
  fontFamily: "inherit",
};

interface BarButtonProps {
  title: string;
  onClick: () => void;
  dimmed?: boolean;
  children: ReactNode;
}

// The hover text doubles as the accessible name: most labels are bare symbols.
function BarButton({ title, onClick, dimmed, children }: BarButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      style={dimmed ? { ...buttonStyle, opacity: 0.4 } : buttonStyle}
    >
      {children}
    </button>
  );
}

/**
 * The strip of playback controls in its own window over an external
 * player: it follows the main window's player through the window bus and
 * hands the user's choices back to it, while seeking, pause and volume go
 * straight to the external player.
 */
export function ControlsBar() {
  const { t } = useI18n();
  const [state, setState] = useState<PlayerState | null>(null);
  const [volume, setVolume] = useState(100);
  // Read by the bus and player callbacks, which are subscribed once.
  const activeRef = useRef(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const cancelHide = useCallback(() => {
    if (hideTimer.current !== undefined) clearTimeout(hideTimer.current);
    hideTimer.current = undefined;
  }, []);

  // With no player open the window must stay hidden, so nothing asks to show it.
  const activity = useCallback(() => {
    if (!activeRef.current) return;
    requestShow(true);
    cancelHide();
    hideTimer.current = setTimeout(() => {
      hideTimer.current = undefined;
      requestShow(false);
    }, HIDE_AFTER_MS);
  }, [cancelHide]);

  useEffect(() => {
    const restorePage = clearPageBackground();
    const stopStates = onBusEvent(PLAYER_STATE_EVENT, (payload) => {
      const next = readPlayerState(payload);
      if (!next) return;
      activeRef.current = next.active;
      setState(next);
      if (!next.active) {
        cancelHide();
        requestShow(false);
      }
    });
    const stopActivity = onMpvActivity(activity);
    return () => {
      stopStates();
      stopActivity();
      cancelHide();
      restorePage();
    };
  }, [activity, cancelHide]);

  if (!state?.active) return null;

  const { live, duration, position } = state;
  const hasDuration = duration > 0;

  // Every control but Back keeps the bar up; Back closes the player, and the
  // closing state hides the window anyway.
  const act = (run: () => void) => () => {
    run();
    activity();
  };

  const onSeekBar = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const fraction = seekFraction(event.clientX, box.left, box.width);
    if (fraction === null) return;
    callMpv("seek", fraction * duration, true);
    activity();
  };

  return (
    <div data-controls-bar="" style={barStyle} onPointerMove={activity}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 12, minWidth: 0 }}>
        <span
          data-bar-title=""
          style={{ ...ellipsis, fontWeight: 700, fontSize: "0.95rem", textShadow: "0 1px 3px rgba(0,0,0,0.8)" }}
        >
          {state.title}
        </span>
        {state.subtitle ? (
          <span data-bar-subtitle="" style={{ ...ellipsis, opacity: 0.75, fontSize: "0.85rem" }}>
            {state.subtitle}
          </span>
        ) : null}
      </div>
      {hasDuration ? (
        <div
          data-seekbar=""
          onClick={onSeekBar}
          style={{ height: 6, borderRadius: 3, background: "rgba(255,255,255,0.28)", cursor: "pointer", overflow: "hidden" }}
        >
          <div style={{ height: "100%", borderRadius: 3, background: GREEN, width: fillPercent(position, duration) + "%" }} />
        </div>
      ) : null}
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <BarButton title={t("back")} onClick={() => sendPlayerCmd("back")}>
          {"‹ " + t("back")}
        </BarButton>
        {live ? (
          <>
            <BarButton title={t("prev_channel")} dimmed={state.hasPrev === false} onClick={act(() => sendPlayerCmd("prev"))}>
              ⏮
            </BarButton>
            <BarButton title={t("next_channel")} dimmed={state.hasNext === false} onClick={act(() => sendPlayerCmd("next"))}>
              ⏭
            </BarButton>
          </>
        ) : (
          <>
            <BarButton title="-10s" onClick={act(() => callMpv("seek", -SEEK_STEP_S, false))}>
              ⏪
            </BarButton>
            <BarButton title={t("play_pause")} onClick={act(() => callMpv("pause"))}>
              ⏯
            </BarButton>
            <BarButton title="+10s" onClick={act(() => callMpv("seek", SEEK_STEP_S, false))}>
              ⏩
            </BarButton>
          </>
        )}
        {hasDuration ? (
          <span
            data-bar-time=""
            className="mono"
            style={{ fontSize: "0.8rem", opacity: 0.85, minWidth: 96, whiteSpace: "nowrap" }}
          >
            {formatTime(position) + " / " + formatTime(duration)}
          </span>
        ) : null}
        <span style={{ flex: 1 }} />
        <BarButton title={t("favorite")} onClick={act(() => sendPlayerCmd("fav"))}>
          {state.favorite ? "★" : "☆"}
        </BarButton>
        <label style={{ display: "flex", alignItems: "center", gap: 6 }}>
          🔊
          <input
            type="range"
            min={0}
            max={100}
            value={volume}
            onChange={(event) => {
              const value = Number(event.currentTarget.value);
              setVolume(value);
              callMpv("volume", value);
              activity();
            }}
            style={{ width: 120, accentColor: GREEN }}
          />
        </label>
        <BarButton title={t("fullscreen")} onClick={act(() => sendPlayerCmd("fullscreen"))}>
          ⛶
        </BarButton>
      </div>
    </div>
  );
}
