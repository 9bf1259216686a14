import type { AppData } from "../model/types";
import { clearLegacyWorkspace, readLegacyCopy, setAsideLegacyWorkspace } from "../platform/legacy";
import { migrateProjectNotes } from "../model/migrate";
import { argumentRefused } from "../platform/errors";

export interface LoadedWorkspace {
  workspace: AppData;
  /** Finishes the legacy hand-over; call it only when this load's result is installed. */
  handOver(): void;
}

/** The legacy copy itself could not be read as a workspace: sending it again can never work. */
export function refusedAsWorkspace(reason: unknown): boolean {
  return argumentRefused(reason, "load_data", "initialData");
}

/**
 * The first load: hands the legacy browser copy (or a fresh sample) to the native
 * side, which uses it only for a database that was never initialized.
 *
 * A legacy copy the native side cannot read as a workspace would fail every start,
 * so only then is the load repeated with the sample; if that works the legacy text
 * is kept aside (never sent again, never deleted) and the workspace opens without
 * it. Any other failure (a locked or full disk, a row the database refuses) is
 * passed on: the storage screen shows it and "Try again" sends the copy again.
 */
export async function loadWorkspace(
  loadData: (initialData: AppData) => Promise<AppData>,
  seed: () => AppData,
): Promise<LoadedWorkspace> {
  const legacy = readLegacyCopy();
  if (!legacy) {
    const reply = await loadData(seed());
    return { workspace: migrateProjectNotes(reply), handOver: clearLegacyWorkspace };
  }
  let reply: AppData;
  try {
    reply = await loadData(legacy.workspace);
  } catch (reason) {
    if (!refusedAsWorkspace(reason)) throw reason;
    const withoutLegacy = await loadData(seed());
    return {
      workspace: migrateProjectNotes(withoutLegacy),
      handOver: () => setAsideLegacyWorkspace(legacy.text),
    };
  }
  return { workspace: migrateProjectNotes(reply), handOver: clearLegacyWorkspace };
}
