// Export and import of the whole workspace through the native file dialogs.
import { backupsDirectory, exportBackup, importBackup } from "./bridge";
import type { AppData } from "../model/types";
import { messageDialog, openDialog, saveDialog, type FileFilter } from "./plugins";

export const exportFilters: FileFilter[] = [{ name: "Tickwell export", extensions: ["json"] }];

const replaceQuestion =
  "Importing replaces your current projects and tasks with the file's contents.\n\n" +
  "Your current data is saved to the automatic backups folder first, so you can restore it if needed.";

/** True when a file was written, false when the user cancelled; a failed export rejects. */
export async function exportData(now: Date = new Date()): Promise<boolean> {
  const date = now.toISOString().slice(0, 10);
  const path = await saveDialog({
    title: "Export Tickwell data",
    defaultPath: `tickwell-export-${date}.json`,
    filters: exportFilters,
  });
  if (!path) return false;
  await exportBackup(path);
  return true;
}

/** The imported workspace, or null when the user stopped; a failed import rejects. */
export async function importData(): Promise<AppData | null> {
  const defaultPath = await backupsDirectory().catch(() => undefined);
  const chosen = await openDialog({
    title: "Import or restore Tickwell data",
    multiple: false,
    directory: false,
    ...(defaultPath ? { defaultPath } : {}),
    filters: exportFilters,
  });
  if (!chosen || Array.isArray(chosen)) return null;
  const answer = await messageDialog(replaceQuestion, "Replace your workspace?", "warning", "Replace & import", "Cancel");
  if (answer !== "Replace & import") return null;
  return importBackup(chosen);
}
