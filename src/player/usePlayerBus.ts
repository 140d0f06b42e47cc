import { useEffect, useRef } from "react";
import { appNative } from "../core/net/bridge";
import { closedPlayerState, onBusEvent, PLAYER_CMD_EVENT, sendPlayerState, type PlayerState } from "../core/net/windowBus";
import type { LiveContext } from "./playerTypes";

export interface PlayerBusOptions {
  live: boolean;
  title: string;
  liveCtx?: LiveContext;
  position: number;
  duration: number;
  onClose(): void;
}

export function playerStateOf(o: Omit<PlayerBusOptions, "onClose">): PlayerState {
  const state: PlayerState = { active: true, live: o.live, title: o.title, position: o.position, duration: o.duration };
  if (o.liveCtx) {
    state.subtitle = o.liveCtx.subtitle;
    state.favorite = o.liveCtx.favorite;
    state.hasPrev = o.liveCtx.hasPrev;
    state.hasNext = o.liveCtx.hasNext;
  }
  return state;
}

function actionOf(payload: unknown): string {
  return payload !== null && typeof payload === "object" ? String((payload as { action?: unknown }).action ?? "") : "";
}

/**
 * Keeps a controls-bar window informed and obeys its commands. Its "back"
 * closes the player once: the bar may send it again before the close lands.
 */
export function usePlayerBus(o: PlayerBusOptions): void {
  const latest = useRef(o);
  latest.current = o;
  const closeAsked = useRef(false);

  const state = playerStateOf(o);
  const key = JSON.stringify(state);
  useEffect(() => {
    sendPlayerState(JSON.parse(key) as PlayerState);
  }, [key]);

  useEffect(() => {
    const stop = onBusEvent(PLAYER_CMD_EVENT, (payload) => {
      const { liveCtx, onClose } = latest.current;
      switch (actionOf(payload)) {
        case "back":
          if (closeAsked.current) return;
          closeAsked.current = true;
          onClose();
          return;
        case "prev":
          liveCtx?.onPrev();
          return;
        case "next":
          liveCtx?.onNext();
          return;
        case "fav":
          liveCtx?.onFav();
          return;
        case "fullscreen":
          try {
            const pending = appNative()?.toggleFullscreen?.();
            if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
          } catch {
            // the window keeps its state
          }
          return;
        default:
          return;
      }
    });
    return () => {
      stop();
      sendPlayerState(closedPlayerState());
    };
  }, []);
}
