import { describe, expect, it } from "vitest";
import type { AppData, Project } from "./types";
import { seedWorkspace } from "./seed";
import { migrateProjectNotes } from "./migrate";
import { createOpenCounter, openDueOn, openTasksByProject } from "./counts";
import { dateFromToday } from "./dates";

describe("seedWorkspace", () => {
  it("is the first-run sample with gs2 due today", () => {
    const now = new Date();
    const ws = seedWorkspace(now, false);
    expect(ws.projects.map((p) => [p.id, p.name, p.color])).toEqual([["getting-started", "Getting started", "#ff6b4a"]]);
    expect(ws.tasks.map((t) => t.id)).toEqual(["gs1", "gs2", "gs3", "gs4"]);
    expect(ws.tasks.every((t) => t.projectId === "getting-started" && !t.completed && !("completedAt" in t))).toBe(true);
    expect(ws.tasks.map((t) => t.dueDate)).toEqual(["", dateFromToday(0, now), "", ""]);
    expect(ws.tasks.map((t) => t.priority)).toEqual(["medium", "high", "medium", "low"]);
    expect(new Set([ws.projects[0].createdAt, ...ws.tasks.map((t) => t.createdAt)]).size).toBe(1);
    expect(ws.notes).toEqual([]);
    expect(ws.projects[0].description).toBe("A few small tasks to learn Tickwell \u2014 delete this project whenever you're ready.");
  });

  it.each([
    [false, "Press Ctrl+Shift+K anywhere to quick-capture a task"],
    [true, "Press \u2318\u21e7K anywhere to quick-capture a task"],
  ])("names the default hotkey (mac %s)", (mac, title) => {
    expect(seedWorkspace(new Date(), mac).tasks[2].title).toBe(title);
  });

  it("is built fresh at each call", () => {
    const a = seedWorkspace(new Date(), false);
    const b = seedWorkspace(new Date(), false);
    expect(a).not.toBe(b);
    expect(a.tasks).not.toBe(b.tasks);
  });
});

describe("migrateProjectNotes", () => {
  const project = (id: string, notes: string | undefined, createdAt = `2024-01-0${id.length}T00:00:00.000Z`): Project => ({
    id,
    name: id,
    description: "",
    ...(notes === undefined ? {} : { notes }),
    color: "#ff6b4a",
    createdAt,
  });
  const existing = { id: "note-1-aaaaaa", projectId: "b", title: "", body: "old", createdAt: "x", updatedAt: "x" };
  const now = new Date("2026-02-01T10:00:00.000Z");

  it("turns legacy text into notes in project order, ahead of the existing notes", () => {
    const ws: AppData = {
      projects: [project("a", "  first\n\n"), project("b", "   "), project("c", undefined), project("dd", "second", "")],
      tasks: [],
      notes: [existing],
    };
    const out = migrateProjectNotes(ws, now);
    expect(out.notes.map((n) => [n.projectId, n.title, n.body, n.createdAt, n.updatedAt])).toEqual([
      ["a", "", "first", "2024-01-01T00:00:00.000Z", now.toISOString()],
      ["dd", "", "second", now.toISOString(), now.toISOString()], // no createdAt of its own
      ["b", "", "old", "x", "x"],
    ]);
    expect(out.notes[0].id).toMatch(/^note-\d+-[0-9a-z]{6}$/);
    expect(out.projects.map((p) => p.notes)).toEqual(["", "", "", ""]);
    expect(out.tasks).toBe(ws.tasks);
    expect(ws.projects[0].notes).toBe("  first\n\n"); // never in place
  });

  it("changes nothing without legacy text, and a second pass adds no note", () => {
    const plain: AppData = { projects: [project("a", "")], tasks: [], notes: [existing] };
    expect(migrateProjectNotes(plain, now)).toBe(plain);
    const once = migrateProjectNotes({ projects: [project("a", "text")], tasks: [], notes: [] }, now);
    expect(migrateProjectNotes(once, now).notes).toHaveLength(1);
  });

  it("gives an absent notes list as empty", () => {
    const noList = { projects: [project("a", undefined)], tasks: [] } as unknown as AppData;
    expect(migrateProjectNotes(noList, now).notes).toEqual([]);
  });
});

describe("counts", () => {
  it("counts open tasks per project and open tasks due on a day", () => {
    const t = (projectId: string, completed: boolean, dueDate = "") =>
      ({ id: "", projectId, title: "", note: "", dueDate, priority: "low", completed, createdAt: "" }) as const;
    const tasks = [t("a", false, "2026-01-02"), t("a", true, "2026-01-02"), t("b", false), t("a", false, "2026-01-03")];
    expect([...openTasksByProject(tasks)]).toEqual([["a", 2], ["b", 1]]);
    expect(openDueOn(tasks, "2026-01-02")).toBe(1);
  });

  it("keeps the open counts right from change to change", () => {
    const t = (id: string, projectId: string, completed = false) =>
      ({ id, projectId, title: "", note: "", dueDate: "", priority: "low", completed, createdAt: "" }) as const;
    const start = [t("1", "a"), t("2", "a", true), t("3", "b"), t("4", "c")];
    const ticked = start.map((x) => (x.id === "3" ? { ...x, completed: true } : x));
    const reopened = ticked.map((x) => (x.id === "2" ? { ...x, completed: false } : x));
    const moved = reopened.map((x) => (x.id === "1" ? { ...x, projectId: "c" } : x));
    const added = [t("5", "b"), ...moved];
    const removed = added.filter((x) => x.id !== "4");
    const sorted = (m: ReadonlyMap<string, number>) => [...m].sort(([a], [b]) => a.localeCompare(b));
    const count = createOpenCounter();
    for (const tasks of [start, start, ticked, reopened, moved, added, removed, []]) {
      const { byProject, total } = count(tasks);
      expect(sorted(byProject)).toEqual(sorted(openTasksByProject(tasks)));
      expect(total).toBe(tasks.filter((x) => !x.completed).length);
    }
  });
});
