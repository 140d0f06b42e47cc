import { useCallback, useEffect, useRef, useState } from "react";
import type { QueueItem, ResumeInfo } from "./playerTypes";

export interface QueueProps {
  url?: string;
  title?: string;
  resume?: ResumeInfo;
  queue?: readonly QueueItem[];
  queueIndex?: number;
  onIndexChange?: (index: number) => void;
}

export interface PlayerQueue {
  index: number;
  length: number;
  item: QueueItem;
  isLast: boolean;
  /** One item back or on, never past either end. */
  step(by: number): void;
  goTo(index: number): void;
}

function clampIndex(index: number, length: number): number {
  return Math.max(0, Math.min(Math.floor(Number(index) || 0), length - 1));
}

/**
 * The items the player steps through. The queue is read once, when the
 * player opens; without one the props name the single item.
 */
export function usePlayerQueue(props: QueueProps): PlayerQueue {
  const [queue] = useState<readonly QueueItem[]>(() => props.queue ?? []);
  // An index beyond the end counts as the last item.
  const [index, setIndex] = useState(() => (queue.length > 0 ? clampIndex(props.queueIndex ?? 0, queue.length) : 0));
  const report = useRef(props.onIndexChange);
  report.current = props.onIndexChange;

  useEffect(() => {
    report.current?.(index);
  }, [index]);

  const goTo = useCallback((next: number) => {
    if (queue.length === 0) return;
    setIndex(clampIndex(next, queue.length));
  }, [queue]);
  const step = useCallback((by: number) => setIndex((i) => (queue.length === 0 ? i : clampIndex(i + by, queue.length))), [queue]);

  const item: QueueItem =
    queue.length > 0 ? queue[index] : { url: props.url ?? "", title: props.title ?? "", resume: props.resume };
  return { index, length: queue.length, item, isLast: queue.length === 0 || index >= queue.length - 1, step, goTo };
}
