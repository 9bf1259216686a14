import type { Priority, SortOrder, ViewMode } from "./types";

/** Sort orders in menu order, with their labels. */
export const sortLabels: Record<SortOrder, string> = {
  due: "Due date",
  priority: "Priority",
  created: "Newest",
  manual: "Manual",
};

export const priorityRank: Record<Priority, number> = { high: 0, medium: 1, low: 2 };

export function isSortOrder(value: unknown): value is SortOrder {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(sortLabels, value);
}

export function isViewMode(value: unknown): value is ViewMode {
  return value === "list" || value === "board";
}
