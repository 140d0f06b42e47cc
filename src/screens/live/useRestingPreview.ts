import { useEffect, useRef } from "react";
import type { LiveChannel } from "./channels";
import type { LiveSelection } from "./liveSelection";

/**
 * The preview follows the selection once it has rested `delay` ms on a
 * channel, so fast scrolling opens no stream per row. It listens to the
 * selection without drawing anything, and lives as long as the screen, so
 * the wait goes on under the player and across a reload of the lists.
 */
export function useRestingPreview(selection: LiveSelection, list: readonly LiveChannel[], delay: number): void {
  const listNow = useRef(list);
  listNow.current = list;
  // What the wait running is for: another list with the same channel selected keeps it.
  const waitingFor = useRef<{ id?: string; url?: string; delay: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const follow = () => {
      const ch = list[selection.indexIn(list)];
      const was = waitingFor.current;
      if (was && was.id === ch?.id && was.url === ch?.url && was.delay === delay) return;
      waitingFor.current = { id: ch?.id, url: ch?.url, delay };
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        const now = listNow.current;
        selection.setPreview(now[selection.indexIn(now)] ?? null);
      }, delay);
    };
    follow();
    return selection.subscribe(follow);
  }, [selection, list, delay]);

  useEffect(() => () => clearTimeout(timer.current), []);
}
