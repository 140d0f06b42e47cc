// Shared by this folder's tests: a panel and a platform digest whose answers
// settle in microtasks only, so fake timers decide every step of a test.
import { vi } from "vitest";

function reply(status: number, body: string) {
  const bytes = new TextEncoder().encode(body);
  return { ok: status >= 200 && status < 300, status, headers: new Headers(), arrayBuffer: async () => bytes.buffer, text: async () => body };
}

export interface FakePanel {
  lists: Record<string, unknown>;
  /** Actions answered with an error page. */
  failing: Set<string>;
  /** Holds every answer back until the returned function is called. */
  hold(): () => void;
  /**
   * From now on each request waits for its own release, and answers with
   * the lists as they were when it was made.
   */
  queue(): { action: string; release: () => void }[];
  requests: string[];
}

/** A panel behind fetch, answering each player_api.php action with its list. */
export function servePanel(lists: Record<string, unknown>): FakePanel {
  let held: Promise<void> | null = null;
  let queued: { action: string; release: () => void }[] | null = null;
  const panel: FakePanel = {
    lists,
    failing: new Set(),
    requests: [],
    hold() {
      let release!: () => void;
      held = new Promise<void>((r) => (release = r));
      return () => {
        held = null;
        release();
      };
    },
    queue() {
      queued = [];
      return queued;
    },
  };
  vi.stubGlobal("fetch", async (input: string) => {
    const url = new URL(input);
    const action = url.searchParams.get("action") ?? "";
    panel.requests.push(action);
    const body = JSON.stringify(panel.lists[action] ?? []);
    if (queued) await new Promise<void>((release) => queued?.push({ action, release }));
    if (held) await held;
    if (panel.failing.has(action)) return reply(500, "<h1>500</h1>");
    return reply(200, body);
  });
  return panel;
}

/**
 * A stand-in for the platform's SHA-256 that answers at once: the same input
 * always gives the same 32 bytes, so a PIN stored can be verified. With
 * `failing` every digest rejects, as on a page without a secure context.
 */
export function fakeDigest(options: { failing?: boolean } = {}): void {
  let fill = 0;
  vi.stubGlobal("crypto", {
    getRandomValues: <T extends ArrayBufferView>(a: T) => {
      const bytes = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (fill++ * 37) & 0xff;
      return a;
    },
    subtle: {
      digest: async (_algorithm: string, data: BufferSource) => {
        if (options.failing) throw new Error("no digest in this context");
        const input = ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);
        const out = new Uint8Array(32);
        let h = 2166136261;
        for (let i = 0; i < 32; i++) {
          for (const b of input) h = Math.imul(h ^ b ^ i, 16777619);
          out[i] = h & 0xff;
        }
        return out.buffer;
      },
    },
  });
}
