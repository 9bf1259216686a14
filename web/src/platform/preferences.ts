// The stored view and sort preferences; any value but the expected words counts as absent.
import type { SortOrder, ViewMode } from "../model/types";
import { isSortOrder, isViewMode } from "../model/preferences";
import { readStored, writeStored } from "./storage";

export const SORT_KEY = "tickwell-sort-v1";
export const VIEW_KEY = "tickwell-view-v1";

export function readSortPreference(): SortOrder {
  const stored = readStored(SORT_KEY);
  return isSortOrder(stored) ? stored : "due";
}

/** A URL query parameter, or null when the address cannot be read. */
export function queryParam(name: string): string | null {
  try {
    return new URLSearchParams(window.location.search).get(name);
  } catch {
    return null;
  }
}

/** The address's `view` wins over the stored view but is never stored. */
export function readViewPreference(): ViewMode {
  const fromQuery = queryParam("view");
  if (isViewMode(fromQuery)) return fromQuery;
  const stored = readStored(VIEW_KEY);
  return isViewMode(stored) ? stored : "list";
}

export function storeSortPreference(order: SortOrder): void {
  writeStored(SORT_KEY, order);
}

export function storeViewPreference(mode: ViewMode): void {
  writeStored(VIEW_KEY, mode);
}
