// The selected channel of the Live TV screen and the channel its preview
// plays, kept outside React state. The focus moves the selection on every
// arrow key; were it the screen's state, each key would draw both columns,
// the top bar and the preview again. Here only what shows it subscribes:
// each row to whether it is the selected one, the preview column to the
// selected channel. The screen reads it when it acts (OK, the player).
import { useSyncExternalStore } from "react";
import { createStore } from "../../core/stores/store";
import type { LiveChannel } from "./channels";
import { NO_SELECTION, selectedIndex, type Selection } from "./livePlace";

interface State {
  sel: Selection;
  /** The channel the preview plays: the selection once it rested, or the one the player left. */
  preview: LiveChannel | null;
}

export interface LiveSelection {
  subscribe(listener: () => void): () => void;
  /** The selected position in `list`, as selectedIndex finds it. */
  indexIn(list: readonly LiveChannel[]): number;
  select(sel: Selection): void;
  preview(): LiveChannel | null;
  setPreview(channel: LiveChannel | null): void;
}

export function createLiveSelection(): LiveSelection {
  const store = createStore<State>({ sel: NO_SELECTION, preview: null });
  // Every drawn row asks after each change: the search for a moved id
  // (after a reload) is done once per list and selection, not once per row.
  let cachedList: readonly LiveChannel[] | null = null;
  let cachedSel: Selection | null = null;
  let cachedIndex = -1;
  return {
    subscribe: store.subscribe,
    indexIn(list) {
      const { sel } = store.getState();
      if (list !== cachedList || sel !== cachedSel) {
        cachedList = list;
        cachedSel = sel;
        cachedIndex = selectedIndex(list, sel);
      }
      return cachedIndex;
    },
    select(sel) {
      store.setState((s) => (s.sel.index === sel.index && s.sel.id === sel.id ? s : { ...s, sel }));
    },
    preview: () => store.getState().preview,
    setPreview(channel) {
      store.setState((s) => (s.preview === channel ? s : { ...s, preview: channel }));
    },
  };
}

/** Whether row `index` of `list` is the selected one; a row draws again only when that flips. */
export function useIsSelected(selection: LiveSelection, list: readonly LiveChannel[], index: number): boolean {
  const isSelected = () => selection.indexIn(list) === index;
  return useSyncExternalStore(selection.subscribe, isSelected, isSelected);
}

/** The selected channel of `list`, or null for an empty one. */
export function useSelectedChannel(selection: LiveSelection, list: readonly LiveChannel[]): LiveChannel | null {
  const selected = () => list[selection.indexIn(list)] ?? null;
  return useSyncExternalStore(selection.subscribe, selected, selected);
}

/** The selected position in `list` while `wanted`, else -1 (and no drawing when the selection moves). */
export function useSelectedIndexWhile(selection: LiveSelection, list: readonly LiveChannel[], wanted: boolean): number {
  const index = wanted ? () => selection.indexIn(list) : () => -1;
  return useSyncExternalStore(selection.subscribe, index, index);
}

export function usePreview(selection: LiveSelection): LiveChannel | null {
  return useSyncExternalStore(selection.subscribe, selection.preview, selection.preview);
}
