import type { AppData } from "../model/types";
import { clearLegacyWorkspace, readLegacyCopy, setAsideLegacyWorkspace } from "../platform/legacy";
import { migrateProjectNotes } from "../model/migrate";

export interface LoadedWorkspace {
  workspace: AppData;
  /** Finishes the legacy hand-over; call it only when this load's result is installed. */
  handOver(): void;
}

/**
 * The first load: hands the legacy browser copy (or a fresh sample) to the native
 * side, which uses it only for a database that was never initialized.
 *
 * A legacy copy the native side refuses would otherwise fail every start, so the
 * load is repeated with the sample; if that works the legacy text is kept aside
 * (never sent again, never deleted) and the workspace opens without it.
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
  } catch {
    const withoutLegacy = await loadData(seed());
    return {
      workspace: migrateProjectNotes(withoutLegacy),
      handOver: () => setAsideLegacyWorkspace(legacy.text),
    };
  }
  return { workspace: migrateProjectNotes(reply), handOver: clearLegacyWorkspace };
}
