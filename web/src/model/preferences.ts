import type { Priority, SortOrder, ViewMode } from "./types";
import { readStored, writeStored } from "./storage";

export const SORT_KEY = "tickwell-sort-v1";
export const VIEW_KEY = "tickwell-view-v1";

/** Sort orders in menu order, with their labels. */
export const sortLabels: Record<SortOrder, string> = {
  due: "Due date",
  priority: "Priority",
  created: "Newest",
  manual: "Manual",
};

export const priorityRank: Record<Priority, number> = { high: 0, medium: 1, low: 2 };

function isSortOrder(value: unknown): value is SortOrder {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(sortLabels, value);
}

function isViewMode(value: unknown): value is ViewMode {
  return value === "list" || value === "board";
}

export function readSortPreference(): SortOrder {
  const stored = readStored(SORT_KEY);
  return isSortOrder(stored) ? stored : "due";
}

function queryParam(name: string): string | null {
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
