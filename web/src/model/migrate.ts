import type { AppData, Note } from "./types";
import { newId } from "./ids";
import { nowIso } from "./dates";

/** Turns the legacy free-text `notes` of projects into note records, first in the list. */
export function migrateProjectNotes(workspace: AppData, now: Date = new Date()): AppData {
  const existing = workspace.notes ?? [];
  const withText = workspace.projects.filter((p) => (p.notes ?? "").trim() !== "");
  if (withText.length === 0) {
    return workspace.notes === existing ? workspace : { ...workspace, notes: existing };
  }
  const stamp = nowIso(now);
  const made: Note[] = withText.map((p) => ({
    id: newId("note", now.getTime()),
    projectId: p.id,
    title: "",
    body: (p.notes ?? "").trim(),
    createdAt: p.createdAt || stamp,
    updatedAt: stamp,
  }));
  return {
    projects: workspace.projects.map((p) => ({ ...p, notes: "" })),
    tasks: workspace.tasks,
    notes: [...made, ...existing],
  };
}
