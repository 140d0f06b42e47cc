import WebSocket from "ws";

interface Pending {
  resolve(v: unknown): void;
  reject(e: Error): void;
}

// A client for WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER):
// evaluates script in the program's page, awaiting promises. When the
// program ends, the connection closes and every call in flight fails with
// InspectorClosed. When only the page's web process ends, the connection
// stays open but its target never answers again; the page loaded after it
// is reached through a new connection.
export class Inspector {
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private listeners = new Set<(method: string, params: any) => void>();
  private targetId = "";
  /**
   * How long one protocol call may go unanswered. Calls are short (evaluate
   * polls), so no answer means a dead target: one whose web process ended.
   */
  callTimeoutMs = 10_000;
  /** Settles when the connection is gone, whoever closed it. */
  readonly gone: Promise<void>;
  closed = false;
  private constructor(private ws: WebSocket) {
    this.gone = new Promise((resolve) =>
      ws.once("close", () => {
        this.closed = true;
        for (const p of this.pending.values()) p.reject(new InspectorClosed("the inspector connection closed"));
        this.pending.clear();
        resolve();
      }),
    );
  }

  static async connect(port: number, timeoutMs = 20_000): Promise<Inspector> {
    const deadline = Date.now() + timeoutMs;
    let path = "";
    while (!path) {
      try {
        const page = await (await fetch(`http://127.0.0.1:${port}/`)).text();
        path = (page.match(/\/socket\/\d+\/\d+\/WebPage/) ?? [""])[0];
      } catch {
        /* not listening yet */
      }
      if (!path) {
        if (Date.now() > deadline) throw new Error("the inspector never listed the page");
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`);
    await new Promise<void>((resolve, reject) => {
      ws.once("open", () => resolve());
      ws.once("error", reject);
    });
    // Once open, an error is always followed by the close that fails the calls.
    ws.on("error", () => undefined);
    const inspector = new Inspector(ws);
    const target = new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the inspector never announced the page")), Math.max(0, deadline - Date.now()));
      void inspector.gone.then(() => reject(new InspectorClosed("the inspector closed before announcing the page")));
      ws.on("message", (data) => {
        const msg = JSON.parse(data.toString());
        if (msg.method === "Target.targetCreated" && msg.params.targetInfo.type === "page") {
          inspector.targetId = msg.params.targetInfo.targetId;
          clearTimeout(timer);
          resolve();
        } else if (msg.method === "Target.dispatchMessageFromTarget") {
          inspector.onReply(JSON.parse(msg.params.message));
        }
      });
    });
    try {
      await target;
    } catch (err) {
      ws.close();
      throw err;
    }
    return inspector;
  }

  private onReply(msg: { id?: number; method?: string; params?: unknown; result?: unknown; error?: { message: string } }) {
    if (msg.id === undefined) {
      if (msg.method) for (const listener of this.listeners) listener(msg.method, msg.params);
      return;
    }
    const p = this.pending.get(msg.id);
    if (!p) return;
    this.pending.delete(msg.id);
    if (msg.error) p.reject(new Error(msg.error.message));
    else p.resolve(msg.result);
  }

  /**
   * Events the page's target sends (Timeline records, console lines), once
   * their domain is enabled with `send`; answers the remover.
   */
  onEvent(listener: (method: string, params: any) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** One protocol command to the page's target, with its result. */
  send(method: string, params: object = {}): Promise<any> {
    const id = this.nextId++;
    const message = JSON.stringify({ id, method, params });
    return new Promise((resolve, reject) => {
      if (this.closed) return reject(new InspectorClosed("the inspector connection closed"));
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`the page did not answer ${method} within ${this.callTimeoutMs} ms`));
      }, this.callTimeoutMs);
      this.pending.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      this.ws.send(JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId: this.targetId, message } }));
    });
  }

  // The value of `expression` in the page (promises awaited), as JSON data.
  // The settled value is parked in a page slot and polled for: the
  // inspector's own promise await loses track of promises now and then.
  async evaluate<T = unknown>(expression: string, timeoutMs = 20_000): Promise<T> {
    const slot = `__e2e${this.nextId++}`;
    const start = `window.${slot} = null; (async () => (${expression}))().then(
      (v) => { window.${slot} = JSON.stringify({ v: v === undefined ? null : v }); },
      (e) => { window.${slot} = JSON.stringify({ e: e && e.message !== undefined ? e.message : e }); }); 0`;
    const started = await this.send("Runtime.evaluate", { expression: start, returnByValue: true });
    if (started.wasThrown) throw new Error(JSON.stringify(started.result));
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const r = await this.send("Runtime.evaluate", { expression: `window.${slot}`, returnByValue: true });
      if (typeof r.result.value === "string") {
        await this.send("Runtime.evaluate", { expression: `delete window.${slot}` });
        const settled = JSON.parse(r.result.value);
        if ("e" in settled) throw new PageError(settled.e);
        return settled.v as T;
      }
      if (Date.now() > deadline) throw new Error(`no answer from the page for ${expression}`);
      await new Promise((res) => setTimeout(res, 20));
    }
  }

  // The value of a synchronous expression, read in one round trip; safe
  // while the page is still loading (nothing is parked in the page).
  async peek<T = unknown>(expression: string): Promise<T | undefined> {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true });
    return r.wasThrown ? undefined : (r.result.value as T);
  }

  // Waits until the synchronous `expression` is truthy in the page.
  async waitFor(expression: string, timeoutMs = 15_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!(await this.peek<boolean>(`!!(${expression})`))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // What the focused element is called: the first of the attributes `names`
  // it carries, else its accessible label, else its text ("" with nothing
  // focused).
  async focusedLabel(names: readonly string[] = []): Promise<string> {
    return (await this.peek<string>(focusedLabelOf(names))) ?? "";
  }

  // Waits until the focused element is called `label`, as focusedLabel reads
  // it; on a time-out the error shows where the focus is instead.
  async waitForFocus(label: string, names: readonly string[] = [], timeoutMs = 30_000): Promise<void> {
    try {
      await this.waitFor(`${focusedLabelOf(names)} === ${JSON.stringify(label)}`, timeoutMs);
    } catch (err) {
      const at = await this.peek<string>("document.activeElement?.outerHTML?.slice(0, 160)");
      throw new Error(`the focus never reached ${label}; it is on ${JSON.stringify(at)}`, { cause: err });
    }
  }

  close() {
    this.ws.close();
  }
}

function focusedLabelOf(names: readonly string[]): string {
  return `(() => {
    const e = document.activeElement;
    if (!e) return "";
    for (const n of ${JSON.stringify(names)}) if (e.hasAttribute(n)) return e.getAttribute(n);
    return e.getAttribute("aria-label") ?? e.textContent ?? "";
  })()`;
}

// A rejection or exception inside the page, with its value as text.
export class PageError extends Error {}

// The connection ended under a call: the program is gone.
export class InspectorClosed extends Error {}
