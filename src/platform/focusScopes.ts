import { removerFor } from "./stacks";

// Oldest first; the newest attached scope confines navigation.
const scopes: Element[] = [];
const listeners = new Set<() => void>();

function changed(): void {
  for (const fn of [...listeners]) fn();
}

/** Dialogs push their outermost element on mount and remove it on unmount. */
export function pushFocusScope(element: Element | null | undefined): () => void {
  if (!element) return () => undefined;
  scopes.push(element);
  changed();
  const remove = removerFor(scopes, element);
  return () => {
    remove();
    changed();
  };
}

/**
 * The innermost scope still in the document. A dialog unmounted without its
 * remover leaves a detached element behind; it is dropped on the way.
 */
export function currentScope(): Element | Document {
  while (scopes.length > 0) {
    const top = scopes[scopes.length - 1];
    if (top.isConnected) return top;
    scopes.pop();
  }
  return document;
}

/** True while a dialog holds the focus. */
export function dialogHoldsFocus(): boolean {
  return currentScope() !== document;
}

/** Told whenever a dialog takes or gives back the focus; returns the unsubscriber. */
export function subscribeFocusScopes(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}
