import { describe, expect, it } from "vitest";
import type { AppData, Note, Project, Task } from "../model/types";
import {
  addProject,
  addTask,
  clearCompletedQuestion,
  completedInScope,
  composerTarget,
  deleteProject,
  deleteProjectQuestion,
  deleteTaskQuestion,
  duplicateProject,
  makeNote,
  makeProject,
  makeTask,
  moveTask,
  removeNote,
  removeTasks,
  saveTask,
  setNoteBody,
  toggleTaskDone,
  updateProject,
} from "./editing";

const T0 = "2026-01-01T00:00:00.000Z";
const NOW = "2026-06-01T12:00:00.000Z";

function task(id: string, projectId: string, over: Partial<Task> = {}): Task {
  return { id, projectId, title: id, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over };
}
function project(id: string, over: Partial<Project> = {}): Project {
  return { id, name: id, description: "", color: "#7c6df2", createdAt: T0, ...over };
}
function note(id: string, projectId: string): Note {
  return { id, projectId, title: "", body: `body ${id}`, createdAt: T0, updatedAt: "2026-02-02T00:00:00.000Z" };
}

function fixture(): AppData {
  return {
    projects: [project("p1", { name: "Home", notes: "legacy" }), project("p2")],
    tasks: [
      task("a", "p1", { note: "n", dueDate: "2026-07-01", priority: "high" }),
      task("b", "p2"),
      task("c", "p1", { completed: true, completedAt: T0 }),
      task("d", "p1"),
      task("e", "p2", { completed: true, completedAt: T0 }),
    ],
    notes: [note("n1", "p1"), note("n2", "p2"), note("n3", "p1")],
  };
}
const ids = (xs: { id: string }[]) => xs.map((x) => x.id);

describe("composerTarget", () => {
  it.each<[string, string, string[], string | null]>([
    ["p2", "", ["p1", "p2"], "p2"],
    ["all", "p2", ["p1", "p2"], "p2"],
    ["all", "deleted", ["p1", "p2"], "p1"], // last choice gone: first project
    ["all", "", [], null], // no project: the composer must ask for one
  ])("scope %s, chosen %j", (scope, chosen, projects, expected) => {
    const data = { projects: projects.map((id) => project(id)), tasks: [], notes: [] };
    expect(composerTarget(data, scope, chosen)).toBe(expected);
  });
});

describe("new records", () => {
  it("a composer task is trimmed, open, first in the list and carries no completedAt", () => {
    const t = makeTask("p2", { title: "  Buy milk ", note: " two ", dueDate: "", priority: "low" }, NOW);
    expect(t).toEqual({ id: t.id, projectId: "p2", title: "Buy milk", note: "two", dueDate: "", priority: "low", completed: false, createdAt: NOW });
    expect(t.id).toMatch(/^task-\d+-[0-9a-z]{6}$/);
    expect("completedAt" in t).toBe(false);
    expect(ids(addTask(fixture(), t).tasks)[0]).toBe(t.id);
  });

  it("a new project is trimmed, has no notes key and goes last", () => {
    const p = makeProject({ name: " Launch ", description: " soon ", color: "#32a981" }, NOW);
    expect(Object.keys(p)).toEqual(["id", "name", "description", "color", "createdAt"]);
    expect([p.name, p.description]).toEqual(["Launch", "soon"]);
    expect(addProject(fixture(), p).projects.at(-1)).toBe(p);
  });

  it("a new note is empty and dated now", () => {
    expect(makeNote("p1", NOW)).toMatchObject({ projectId: "p1", title: "", body: "", createdAt: NOW, updatedAt: NOW });
  });
});

describe("toggleTaskDone", () => {
  it("completes with a time and reopens without the key, in place", () => {
    const done = toggleTaskDone(fixture(), "d", NOW);
    expect(done.tasks[3]).toMatchObject({ id: "d", completed: true, completedAt: NOW });
    const reopened = toggleTaskDone(done, "d", NOW);
    expect(reopened.tasks[3]).toEqual(task("d", "p1"));
    expect("completedAt" in reopened.tasks[3]).toBe(false);
    expect(ids(reopened.tasks)).toEqual(ids(fixture().tasks));
  });
});

describe("saveTask", () => {
  it("replaces in place: title trimmed, note as typed, project moved without moving the task", () => {
    const copy = { ...fixture().tasks[0], title: "  New title  ", note: "  spaced  ", projectId: "p2", priority: "low" as const };
    const next = saveTask(fixture(), copy);
    expect(next.tasks[0]).toEqual({ ...copy, title: "New title" });
    expect(ids(next.tasks)).toEqual(ids(fixture().tasks));
  });
});

describe("clearing completed tasks", () => {
  it.each<[string, string[]]>([
    ["all", ["c", "e"]],
    ["p1", ["c"]],
    ["p3", []],
  ])("scope %s", (scope, expected) => {
    expect(ids(completedInScope(fixture(), scope))).toEqual(expected);
  });

  it("removes exactly the tasks that were asked about", () => {
    // "e" was completed after the question was asked: it stays.
    const next = removeTasks(fixture(), new Set(["c"]));
    expect(ids(next.tasks)).toEqual(["a", "b", "d", "e"]);
  });
});

describe("projects", () => {
  it("edit changes name, description and colour only", () => {
    const next = updateProject(fixture(), "p1", { name: " Work ", description: " d ", color: "#000000" });
    expect(next.projects[0]).toEqual({ ...fixture().projects[0], name: "Work", description: "d", color: "#000000" });
  });

  it("duplicate copies open tasks and all notes at the ends, with new ids", () => {
    const data = fixture();
    const next = duplicateProject(data, "p1", "copy-id", NOW);
    expect(next.projects.at(-1)).toEqual({ ...data.projects[0], id: "copy-id", name: "Home copy", createdAt: NOW });

    const newTasks = next.tasks.slice(data.tasks.length);
    expect(ids(next.tasks.slice(0, data.tasks.length))).toEqual(ids(data.tasks));
    expect(newTasks.map((t) => [t.title, t.note, t.dueDate, t.priority, t.projectId, t.completed, t.createdAt])).toEqual([
      ["a", "n", "2026-07-01", "high", "copy-id", false, NOW],
      ["d", "", "", "medium", "copy-id", false, NOW],
    ]);
    const newNotes = next.notes.slice(data.notes.length);
    expect(newNotes.map((n) => [n.body, n.projectId, n.createdAt, n.updatedAt])).toEqual([
      ["body n1", "copy-id", T0, "2026-02-02T00:00:00.000Z"],
      ["body n3", "copy-id", T0, "2026-02-02T00:00:00.000Z"],
    ]);
    const all = [...ids(next.tasks), ...ids(next.notes)];
    expect(new Set(all).size).toBe(all.length);
  });

  it("duplicating a project that is gone changes nothing", () => {
    const data = fixture();
    expect(duplicateProject(data, "gone", "x", NOW)).toBe(data);
  });

  it("delete removes the project with its tasks and notes", () => {
    const next = deleteProject(fixture(), "p1");
    expect([ids(next.projects), ids(next.tasks), ids(next.notes)]).toEqual([["p2"], ["b", "e"], ["n2"]]);
  });
});

describe("notes", () => {
  it("set body stamps updatedAt and keeps the title; remove drops only that note", () => {
    const next = setNoteBody(fixture(), "n2", "# Hi", NOW);
    expect(next.notes[1]).toEqual({ ...fixture().notes[1], body: "# Hi", updatedAt: NOW });
    expect(ids(removeNote(next, "n2").notes)).toEqual(["n1", "n3"]);
  });
});

describe("questions", () => {
  it("use curly quotes and singular for one task", () => {
    expect(deleteTaskQuestion("Buy milk")).toBe("Delete \u201cBuy milk\u201d?");
    expect(deleteProjectQuestion("Home")).toBe("Delete \u201cHome\u201d and all its tasks?");
    expect([clearCompletedQuestion(1), clearCompletedQuestion(2)]).toEqual(["Remove 1 completed task?", "Remove 2 completed tasks?"]);
  });
});

describe("moveTask", () => {
  const data: AppData = {
    projects: [project("p1"), project("p2")],
    tasks: [task("A", "p1"), task("x", "p2"), task("B", "p1"), task("C", "p1"), task("D", "p1")],
    notes: [],
  };

  it.each<[string, string, "before" | "after", string[]]>([
    ["A", "C", "after", ["x", "B", "C", "A", "D"]],
    ["A", "C", "before", ["x", "B", "A", "C", "D"]],
    ["D", "A", "before", ["D", "A", "x", "B", "C"]],
    ["D", "B", "before", ["A", "x", "D", "B", "C"]], // hidden task x between does not move
    ["B", "A", "after", ["A", "B", "x", "C", "D"]], // lands right beside its target
    ["A", "x", "after", ["x", "A", "B", "C", "D"]], // across projects outside the grouped board
  ])("%s onto %s %s", (dragged, target, side, expected) => {
    const next = moveTask(data, dragged, target, side, false);
    expect(ids(next.tasks)).toEqual(expected);
    expect(next.projects).toBe(data.projects);
    expect(ids(data.tasks)).toEqual(["A", "x", "B", "C", "D"]);
    expect(next.tasks.find((t) => t.id === dragged)!.projectId).toBe(data.tasks.find((t) => t.id === dragged)!.projectId);
  });

  it.each<[string | null, string, boolean]>([
    ["A", "A", false], // onto itself
    [null, "A", false], // nothing dragged
    ["gone", "A", false], // dragged task vanished
    ["A", "gone", false], // target vanished
    ["A", "x", true], // another project's card in the grouped board
  ])("%s onto %s (grouped %s) changes nothing", (dragged, target, grouped) => {
    expect(moveTask(data, dragged, target, "after", grouped)).toBe(data);
  });
});
