/** Settles guide requests that were still waiting when the guide closed. */
export class EpgCancelledError extends Error {
  constructor() {
    super("epg request cancelled before it started");
    this.name = "EpgCancelledError";
  }
}

export interface Limiter {
  /** Starts `task` now, or later in arrival order once a slot frees up. */
  run<T>(task: () => Promise<T>): Promise<T>;
  /** Fails every waiting task without starting it; running ones go on. */
  cancelQueued(): void;
  readonly active: number;
  readonly waiting: number;
}

export function createLimiter(max: number): Limiter {
  let active = 0;
  const queue: { start: () => void; cancel: (e: Error) => void }[] = [];

  function release(): void {
    active -= 1;
    queue.shift()?.start();
  }

  return {
    run<T>(task: () => Promise<T>): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        const start = () => {
          active += 1;
          let pending: Promise<T>;
          try {
            pending = Promise.resolve(task());
          } catch (e) {
            pending = Promise.reject(e);
          }
          // The slot is freed on success and failure alike.
          void pending.then(resolve, reject).finally(release);
        };
        if (active < max) start();
        else queue.push({ start, cancel: reject });
      });
    },
    cancelQueued() {
      for (const waiting of queue.splice(0)) waiting.cancel(new EpgCancelledError());
    },
    get active() {
      return active;
    },
    get waiting() {
      return queue.length;
    },
  };
}
