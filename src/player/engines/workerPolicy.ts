// A page whose CSP leaves blob: out of worker-src (or script-src, its
// fallback) cannot start the libraries' inline workers, and some engines
// report that only later as an error event, after the stream has hung. One
// probe at start-up tells whether such workers run; until it answers, the
// libraries work on the main thread.

let allowed = false;
let probed = false;

export function blobWorkersAllowed(): boolean {
  return allowed;
}

/** Starts the probe once; safe to call where there are no workers at all. */
export function probeBlobWorkers(): void {
  if (probed) return;
  probed = true;
  if (typeof Worker === "undefined" || typeof Blob === "undefined" || typeof URL.createObjectURL !== "function") return;
  let objectUrl = "";
  let worker: Worker | undefined;
  const finish = () => {
    try {
      worker?.terminate();
    } catch {
      // nothing to end
    }
    if (objectUrl) URL.revokeObjectURL(objectUrl);
  };
  try {
    objectUrl = URL.createObjectURL(new Blob(["postMessage(1)"], { type: "text/javascript" }));
    worker = new Worker(objectUrl);
    worker.onmessage = () => {
      allowed = true;
      finish();
    };
    worker.onerror = () => finish();
  } catch {
    finish();
  }
}

/** For tests: forget what the probe found. */
export function resetWorkerProbe(value = false): void {
  allowed = value;
  probed = false;
}
