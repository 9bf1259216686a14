import type { SyncState } from "../model/types";

/** A snapshot in the sync folder newer than the one last loaded. */
export function syncHasNews(state: SyncState): boolean {
  return state.remoteSavedAt != null && state.remoteSavedAt !== 0 && state.remoteSavedAt > state.lastSeen;
}
