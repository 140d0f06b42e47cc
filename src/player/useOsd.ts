import { useCallback, useEffect, useRef, useState } from "react";

/** The on-screen display stays this long after the last key press or mouse move. */
export const OSD_HIDE_MS = 4_000;

export interface Osd {
  shown: boolean;
  /** Read by timers and key listeners, which must not wait for a render. */
  isShown(): boolean;
  /** Shows the display and starts its time again. */
  activity(): void;
}

/** A paused stream keeps the display up until the next activity after it resumes. */
export function useOsd(isPaused: () => boolean): Osd {
  const [shown, setShown] = useState(true);
  const shownNow = useRef(true);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const paused = useRef(isPaused);
  paused.current = isPaused;

  const activity = useCallback(() => {
    shownNow.current = true;
    setShown(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (paused.current()) return;
      shownNow.current = false;
      setShown(false);
    }, OSD_HIDE_MS);
  }, []);

  useEffect(() => () => clearTimeout(timer.current), []);

  return { shown, isShown: useCallback(() => shownNow.current, []), activity };
}
