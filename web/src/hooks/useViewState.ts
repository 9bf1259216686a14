// What the views show: scope, status filter, search, sort order, view and folded board sections.
import { useCallback, useState } from "react";
import type { Scope, SortOrder, StatusFilter, ViewMode } from "../model/views";
import {
  readSortPreference,
  readViewPreference,
  storeSortPreference,
  storeViewPreference,
} from "../platform/preferences";

export interface ViewState {
  scope: Scope;
  statusFilter: StatusFilter;
  search: string;
  sortOrder: SortOrder;
  viewMode: ViewMode;
  collapsedSections: ReadonlySet<string>;
  /** Sets the scope and the status filter and empties the search. */
  selectScope(scope: Scope, status?: StatusFilter): void;
  /** Sets the scope alone: filter and search stay. */
  setScope(scope: Scope): void;
  setStatusFilter(status: StatusFilter): void;
  setSearch(text: string): void;
  /** Sets and stores the sort order. */
  chooseSort(order: SortOrder): void;
  /** Sets and stores the view. */
  chooseView(mode: ViewMode): void;
  toggleSection(id: string): void;
}

export function useViewState(): ViewState {
  const [scope, setScope] = useState<Scope>("all");
  const [statusFilter, setStatusFilter] = useState<StatusFilter>("all");
  const [search, setSearch] = useState("");
  const [sortOrder, setSortOrder] = useState<SortOrder>(readSortPreference);
  const [viewMode, setViewMode] = useState<ViewMode>(readViewPreference);
  const [collapsedSections, setCollapsedSections] = useState<ReadonlySet<string>>(() => new Set());

  const selectScope = useCallback((next: Scope, status: StatusFilter = "all") => {
    setScope(next);
    setStatusFilter(status);
    setSearch("");
  }, []);
  const chooseSort = useCallback((order: SortOrder) => {
    setSortOrder(order);
    storeSortPreference(order);
  }, []);
  const chooseView = useCallback((mode: ViewMode) => {
    setViewMode(mode);
    storeViewPreference(mode);
  }, []);
  const toggleSection = useCallback(
    (id: string) =>
      setCollapsedSections((folded) => {
        const next = new Set(folded);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );

  return {
    scope,
    statusFilter,
    search,
    sortOrder,
    viewMode,
    collapsedSections,
    selectScope,
    setScope,
    setStatusFilter,
    setSearch,
    chooseSort,
    chooseView,
    toggleSection,
  };
}
