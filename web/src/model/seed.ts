import type { AppData } from "./types";
import { projectColors } from "./colors";
import { dateFromToday, nowIso } from "./dates";

/** The default quick-capture hotkey as the user reads it (never a stored one). */
export function defaultHotkeyLabel(mac: boolean): string {
  return mac ? "⌘⇧K" : "Ctrl+Shift+K";
}

/** The first-run sample workspace, built fresh at each call. */
export function seedWorkspace(now: Date, mac: boolean): AppData {
  const createdAt = nowIso(now);
  const projectId = "getting-started";
  const task = (id: string, title: string, note: string, dueDate: string, priority: "low" | "medium" | "high") => ({
    id,
    projectId,
    title,
    note,
    dueDate,
    priority,
    completed: false,
    createdAt,
  });
  return {
    projects: [
      {
        id: projectId,
        name: "Getting started",
        description: "A few small tasks to learn Tickwell — delete this project whenever you're ready.",
        color: projectColors[0],
        createdAt,
      },
    ],
    tasks: [
      task("gs1", "Tick off your first task — click the circle on the left", "", "", "medium"),
      task(
        "gs2",
        "Create a project of your own (press P)",
        "Projects keep every client or side-project in its own space.",
        dateFromToday(0, now),
        "high",
      ),
      task(
        "gs3",
        `Press ${defaultHotkeyLabel(mac)} anywhere to quick-capture a task`,
        "Works even when Tickwell is in the background.",
        "",
        "medium",
      ),
      task(
        "gs4",
        "Open Data & updates to see automatic backups",
        "Your work is snapshotted regularly — and everything stays on this device.",
        "",
        "low",
      ),
    ],
    notes: [],
  };
}
