import { removerFor } from "./stacks";

// Oldest first; the newest attached scope confines navigation.
const scopes: Element[] = [];

/** Dialogs push their outermost element on mount and remove it on unmount. */
export function pushFocusScope(element: Element | null | undefined): () => void {
  if (!element) return () => undefined;
  scopes.push(element);
  return removerFor(scopes, element);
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
