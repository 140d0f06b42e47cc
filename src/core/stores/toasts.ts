import { createStore, useStore } from "./store";

export type ToastKind = "info" | "success" | "error";

export interface Toast {
  /** Counts up from 1 per page. */
  id: number;
  kind: ToastKind;
  text: string;
}

/** Older notices make way; the screen never stacks more than this. */
export const TOAST_LIMIT = 3;

// Errors stay longest so they can be read; a success needs only a glance.
export const TOAST_MS: Readonly<Record<ToastKind, number>> = { info: 3000, success: 2600, error: 5000 };

const toastStore = createStore<readonly Toast[]>([]);
let lastId = 0;

function dismiss(id: number): void {
  // A toast already pushed out of the queue changes nothing and notifies nobody.
  toastStore.setState((list) => (list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : list));
}

/** Shows a short notice; callers pass text already translated. */
export function toast(text: string, kind: ToastKind = "info"): void {
  if (!text) return;
  const id = ++lastId;
  toastStore.setState((list) => [...list, { id, kind, text }].slice(-TOAST_LIMIT));
  setTimeout(() => dismiss(id), TOAST_MS[kind]);
}

export function getToasts(): readonly Toast[] {
  return toastStore.getState();
}

/** The listener receives the whole current queue on every change. */
export function subscribeToasts(listener: (toasts: readonly Toast[]) => void): () => void {
  return toastStore.subscribe(() => listener(toastStore.getState()));
}

export function useToasts(): readonly Toast[] {
  return useStore(toastStore);
}
