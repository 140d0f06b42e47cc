import { useSyncExternalStore } from "react";

export type Listener = () => void;

export interface Store<T> {
  getState(): T;
  /** Replaces the value; a value Object.is-equal to the current one notifies nobody. */
  setState(next: T | ((prev: T) => T)): void;
  /** Returns the unsubscribe function. */
  subscribe(listener: Listener): () => void;
}

/**
 * A module-level value with listeners. Writers replace the value instead of
 * changing it in place, so the value itself is the snapshot that the
 * external-store hook compares.
 */
export function createStore<T>(initial: T): Store<T> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    getState: () => state,
    setState(next) {
      const value = typeof next === "function" ? (next as (prev: T) => T)(state) : next;
      if (Object.is(value, state)) return;
      state = value;
      // A listener may unsubscribe itself while we notify.
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/**
 * Reads a store in a component. `select` must answer the same value for the
 * same state (a field or a counter, never a fresh object).
 */
export function useStore<T>(store: Store<T>): T;
export function useStore<T, S>(store: Store<T>, select: (state: T) => S): S;
export function useStore<T, S>(store: Store<T>, select?: (state: T) => S): T | S {
  const snapshot: () => T | S = select ? () => select(store.getState()) : store.getState;
  return useSyncExternalStore<T | S>(store.subscribe, snapshot, snapshot);
}
