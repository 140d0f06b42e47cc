import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactElement } from "react";
import { rememberFocus, type FocusReturn } from "./focusReturn";
import { markPlayerOpen } from "./playerOpenState";
import { PlayerScreen, type PlayerScreenProps } from "./PlayerScreen";

export type OpenPlayerProps = Omit<PlayerScreenProps, "onClose"> & {
  /** Told when the player closes, before the screen gets its focus back. */
  onClose?: () => void;
};

export interface OpenPlayerOptions {
  /** Finds the element to focus after closing, when the focused one has no identity of its own. */
  focusSelector?: string;
}

export interface PlayerHost {
  /** The player to render in place of the screen's content, or null. */
  view: ReactElement | null;
  isOpen: boolean;
  open(props: OpenPlayerProps, options?: OpenPlayerOptions): void;
  close(): void;
}

/** How long a closed player keeps looking for the row to refocus, for lists that render rows a moment later. */
export const REFOCUS_TRIES = 5;
export const REFOCUS_STEP_MS = 30;

interface Request {
  key: number;
  props: OpenPlayerProps;
  back: FocusReturn;
}

// Hosts in mount order; end-to-end builds open a player on the newest one.
const hosts: ((props: OpenPlayerProps) => void)[] = [];

/** For the end-to-end hooks: opens a player on the screen mounted last. False when no screen hosts one. */
export function openPlayerOnNewestHost(props: OpenPlayerProps): boolean {
  const open = hosts[hosts.length - 1];
  if (!open) return false;
  open(props);
  return true;
}

let nextKey = 0;

/**
 * Lets a screen show the player in place of its own content. `open`
 * remembers what had the focus; closing unmounts the player and, once the
 * screen has rendered its content again, puts the focus back on that row.
 */
export function usePlayerHost(): PlayerHost {
  const [request, setRequest] = useState<Request | null>(null);
  const current = useRef<Request | null>(null);
  current.current = request;
  const pendingReturn = useRef<FocusReturn | null>(null);

  const open = useCallback((props: OpenPlayerProps, options: OpenPlayerOptions = {}) => {
    // A second open while one plays replaces the item but keeps the first place to return to.
    const back = current.current?.back ?? rememberFocus(options.focusSelector);
    setRequest({ key: ++nextKey, props, back });
  }, []);

  const close = useCallback(() => {
    const was = current.current;
    if (!was) return;
    pendingReturn.current = was.back;
    current.current = null;
    setRequest(null);
  }, []);

  useEffect(() => {
    hosts.push(open);
    return () => {
      const at = hosts.lastIndexOf(open);
      if (at >= 0) hosts.splice(at, 1);
    };
  }, [open]);

  const isOpen = request !== null;
  // Before the player's first drawing: the page turns black with it.
  useLayoutEffect(() => (isOpen ? markPlayerOpen() : undefined), [isOpen]);

  useEffect(() => {
    const back = pendingReturn.current;
    if (isOpen || !back) return;
    pendingReturn.current = null;
    if (back.restore()) return;
    let tries = 1;
    const timer = setInterval(() => {
      if (back.restore() || ++tries >= REFOCUS_TRIES) clearInterval(timer);
    }, REFOCUS_STEP_MS);
    return () => clearInterval(timer);
  }, [isOpen]);

  let view: ReactElement | null = null;
  if (request) {
    const { key, props } = request;
    view = (
      <PlayerScreen
        key={key}
        {...props}
        onClose={() => {
          // Only the player on screen may close itself.
          if (current.current?.key !== key) return;
          props.onClose?.();
          close();
        }}
      />
    );
  }
  return { view, isOpen, open, close };
}
