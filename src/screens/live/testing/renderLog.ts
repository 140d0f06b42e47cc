// Which components drew in each commit, read from the fiber tree that React
// hands a developer tool after every commit, so the product counts nothing.
// Import this module before anything loads react-dom: React looks for the
// tool's hook once, as it starts.

/** The few fiber fields read here; their meaning is React 18's. */
interface Fiber {
  type: unknown;
  flags: number;
  memoizedProps: Record<string, unknown> | null;
  child: Fiber | null;
  sibling: Fiber | null;
  alternate: Fiber | null;
}

/** The flag a component's fiber carries when its function ran and its result was used. */
const PERFORMED_WORK = 1;

export interface Drawn {
  name: string;
  props: Record<string, unknown>;
  /** Whether it drew on its own, not because a component above it drew. */
  origin: boolean;
}

let log: Drawn[] | null = null;

function nameOf(type: unknown): string | null {
  const render = typeof type === "function" ? type : (type as { render?: unknown } | null)?.render;
  if (typeof render !== "function") return null;
  // The transform numbers a function named like the constant holding it (PreviewColumn2).
  return render.name.replace(/\d+$/, "");
}

function walk(fiber: Fiber, underDrawn: boolean): void {
  // A subtree React left alone keeps its children: nothing below it drew.
  if (fiber.alternate && fiber.child === fiber.alternate.child) return;
  for (let child = fiber.child; child; child = child.sibling) {
    const name = nameOf(child.type);
    const drew = name !== null && (child.flags & PERFORMED_WORK) !== 0;
    if (drew) log?.push({ name, props: child.memoizedProps ?? {}, origin: !underDrawn });
    walk(child, underDrawn || drew);
  }
}

const g = globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown };
g.__REACT_DEVTOOLS_GLOBAL_HOOK__ ??= {
  supportsFiber: true,
  renderers: new Map(),
  inject: () => 1,
  checkDCE: () => undefined,
  onCommitFiberUnmount: () => undefined,
  onCommitFiberRoot(_renderer: number, root: { current: Fiber }) {
    if (log) walk(root.current, false);
  },
};

/** The components that drew while `run` ran (its React work flushed inside it, e.g. by act). */
export function drawnDuring(run: () => void): Drawn[] {
  const drawn: Drawn[] = [];
  log = drawn;
  try {
    run();
  } finally {
    log = null;
  }
  return drawn;
}
