import { describe, expect, it } from "vitest";
import type { Project, Task } from "./types";
import {
  boardSections,
  compareTasks,
  countTasks,
  createTaskFilter,
  dropSide,
  filterTasks,
  isOverdue,
  progressPercent,
  scopeTasks,
  sortTasks,
  visibleTasks,
  type SortOrder,
  type StatusFilter,
} from "./views";

function task(id: string, over: Partial<Task> = {}): Task {
  return {
    id,
    projectId: "p1",
    title: id,
    note: "",
    dueDate: "",
    priority: "medium",
    completed: false,
    createdAt: "2026-01-01T00:00:00.000Z",
    ...over,
  };
}

function project(id: string, name = id): Project {
  return { id, name, description: "", color: "#ff6b4a", createdAt: "2026-01-01T00:00:00.000Z" };
}

const ids = (tasks: Task[]) => tasks.map((t) => t.id);

describe("sort orders", () => {
  // Workspace order is a..g; ties must keep it.
  const tasks = [
    task("a", { dueDate: "2026-03-02", priority: "low", createdAt: "2026-01-03T00:00:00.000Z" }),
    task("b", { dueDate: "", priority: "high", createdAt: "2026-01-05T00:00:00.000Z" }),
    task("c", { dueDate: "2026-03-01", priority: "medium", completed: true, completedAt: "x", createdAt: "2026-01-09T00:00:00.000Z" }),
    task("d", { dueDate: "2026-03-01", priority: "high", createdAt: "2026-01-01T00:00:00.000Z" }),
    task("e", { dueDate: "2026-03-02", priority: "high", createdAt: "2026-01-04T00:00:00.000Z" }),
    task("f", { dueDate: "", priority: "low", createdAt: "2026-01-05T00:00:00.000Z" }),
    task("g", { dueDate: "2026-03-01", priority: "low", createdAt: "2026-01-02T00:00:00.000Z" }),
  ];

  it.each<[SortOrder, string[]]>([
    // undated after every dated open task, before every completed one; equal dates keep order
    ["due", ["d", "g", "a", "e", "b", "f", "c"]],
    // by rank, then dated by date, then undated
    ["priority", ["d", "e", "b", "g", "a", "f", "c"]],
    // newest first, equal times keep order, completed last whatever their age
    ["created", ["b", "f", "e", "a", "g", "d", "c"]],
    // workspace order, completed in place
    ["manual", ["a", "b", "c", "d", "e", "f", "g"]],
  ])("%s", (order, expected) => {
    const before = ids(tasks);
    expect(ids(sortTasks(tasks, order))).toEqual(expected);
    expect(ids(tasks)).toEqual(before);
  });
});

describe("sortTasks on large lists", () => {
  it("gives exactly the order of a stable sort with compareTasks", () => {
    let seed = 7;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(next() * xs.length)];
    const dues = ["", "2026-03-01", "2026-03-02", "2025-12-31", "tomorrow", "2026-1-2", "\u00e9t\u00e9", "9999", "99999"];
    const times = ["2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z", "", "2025-06-30T23:59:59.999Z", "z"];
    const tasks = Array.from({ length: 3000 }, (_, i) =>
      task(`t${i}`, {
        dueDate: pick(dues),
        priority: pick(["low", "medium", "high"] as const),
        completed: next() < 0.3,
        createdAt: next() < 0.5 ? pick(times) : `2026-02-${String(1 + (i % 28)).padStart(2, "0")}T10:00:00.000Z`,
      }),
    );
    for (const order of ["due", "priority", "created"] as const) {
      const reference = [...tasks].sort((a, b) => compareTasks(a, b, order));
      expect(ids(sortTasks(tasks, order)), order).toEqual(ids(reference));
    }
    // A priority outside the three still sorts as the comparator does.
    const odd = [...tasks.slice(0, 50), task("odd", { priority: "urgent" as never })];
    expect(ids(sortTasks(odd, "priority"))).toEqual(ids([...odd].sort((a, b) => compareTasks(a, b, "priority"))));
  });

  it("reads the dates and times the pages write in the order of their texts, at the edges of every field", () => {
    let seed = 5;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(next() * xs.length)];
    // "" sorts as "9999": after 9998's last date, before any date of 9999.
    const dues = ["", "9999", "9998-12-31", "9998-99-99", "9999-00-00", "9999-01-01", "0000-00-00", "2026-03-01", "2026-03-10", "2026-10-01"];
    const times = [
      "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z", "2025-12-31T23:59:59.999Z", "2026-01-01T00:00:01.000Z",
      "2026-01-01T00:01:00.000Z", "2026-01-01T01:00:00.000Z", "2026-01-01T23:59:59.999Z", "2026-01-02T00:00:00.000Z",
      "9999-99-99T23:59:59.999Z", "9999-99-99T23:59:59.998Z", "0000-00-00T00:00:00.000Z", "0000-00-00T00:00:00.001Z",
    ];
    const tasks = Array.from({ length: 2000 }, (_, i) =>
      task(`t${i}`, {
        dueDate: pick(dues),
        priority: pick(["low", "medium", "high"] as const),
        completed: next() < 0.3,
        createdAt: pick(times),
      }),
    );
    // Then one text out of the form (an hour past 23, a shorter date): every text is compared as before.
    const odd = [task("late", { createdAt: "2026-01-01T24:00:00.000Z", dueDate: "2026-3-1" }), ...tasks];
    for (const list of [tasks, odd]) {
      for (const order of ["due", "priority", "created"] as const) {
        const reference = [...list].sort((a, b) => compareTasks(a, b, order));
        expect(ids(sortTasks(list, order)), order).toEqual(ids(reference));
      }
    }
  });

  it("stays exact from change to change, when only the changed tasks are moved and when the list comes back", () => {
    let seed = 11;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const dues = ["", "2026-03-01", "2026-03-02", "2025-12-31"];
    const made = (i: number) =>
      task(`t${i}`, {
        dueDate: dues[i % dues.length],
        priority: (["low", "medium", "high"] as const)[i % 3],
        completed: i % 4 === 0,
        createdAt: `2026-02-${String(1 + (i % 28)).padStart(2, "0")}T10:00:00.000Z`,
      });
    let tasks = Array.from({ length: 400 }, (_, i) => made(i));
    const first = tasks;
    const at = () => Math.floor(next() * tasks.length);
    const replace = (i: number, t: Task) => tasks.map((x, k) => (k === i ? t : x));
    const edits: (() => Task[])[] = [
      () => replace(at(), { ...tasks[at()], id: `r${next()}` }), // any task in any place
      () => { const i = at(); return replace(i, { ...tasks[i], completed: !tasks[i].completed }); },
      () => { const i = at(); return replace(i, { ...tasks[i], dueDate: dues[Math.floor(next() * 4)], priority: "high" }); },
      () => { const i = at(); const j = at(); const m = [...tasks]; [m[i], m[j]] = [m[j], m[i]]; return m; },
      () => tasks.map((t) => (next() < 0.2 ? { ...t, completed: !t.completed } : t)), // more than a few changes
      () => [made(1000 + at()), ...tasks.slice(1)],
      () => tasks.filter((_, k) => k !== at()),
      () => replace(at(), task("odd", { priority: "urgent" as never })),
      () => first,
    ];
    for (let step = 0; step < 300; step++) {
      tasks = edits[Math.floor(next() * edits.length)]();
      for (const order of ["due", "priority", "created"] as const) {
        const reference = [...tasks].sort((a, b) => compareTasks(a, b, order));
        expect(ids(sortTasks(tasks, order)), `step ${step}, ${order}`).toEqual(ids(reference));
      }
    }
  });
});

describe("search and status", () => {
  const tasks = [
    task("t1", { title: "Write Report", note: "draft Intro" }),
    task("t2", { title: "Call bank", note: "", completed: true }),
    task("t3", { title: "Plan", note: "report-ish", projectId: "report" }),
  ];

  it.each<[string, string[]]>([
    ["", ["t1", "t2", "t3"]],
    ["   ", ["t1", "t2", "t3"]], // only blanks filter nothing
    ["  REPORT ", ["t1", "t3"]], // trimmed and case-folded, inside words, note included
    ["report draft", ["t1"]], // last word of title + one space + first word of note
    ["eport", ["t1", "t3"]],
    ["p1", []], // project ids and names are never searched
    ["2026", []], // nor dates
  ])("search %j", (search, expected) => {
    expect(ids(filterTasks(tasks, "all", search))).toEqual(expected);
  });

  it("status narrows before sorting; scope keeps workspace order", () => {
    expect(ids(filterTasks(tasks, "active", ""))).toEqual(["t1", "t3"]);
    expect(ids(filterTasks(tasks, "completed", "call"))).toEqual(["t2"]);
    expect(ids(scopeTasks(tasks, "report"))).toEqual(["t3"]);
    expect(ids(visibleTasks(tasks, "all", "", "due"))).toEqual(["t1", "t3", "t2"]);
  });

  it("the remembering filter answers as filterTasks while typing, deleting, and changing the list or status", () => {
    const words = ["ab", "abc", "bca", "cab", "Abd", "b c", "a"];
    const list = Array.from({ length: 60 }, (_, i) =>
      task(`k${i}`, { title: words[i % words.length], note: words[(i * 3) % words.length], completed: i % 4 === 0 }),
    );
    const edited = list.map((t, i) => (i === 7 ? { ...t, title: "zzz", completed: !t.completed } : t));
    const filter = createTaskFilter(3);
    const steps: [Task[], StatusFilter, string][] = [
      [list, "all", "a"], [list, "all", "ab"], [list, "all", "abc"], [list, "all", "ab"], [list, "all", "a"],
      [list, "all", ""], [list, "all", " B "], [list, "all", "b c"], [list, "all", "b"], [list, "active", "b"],
      [list, "active", "bc"], [list, "completed", "bc"], [list, "completed", ""], [edited, "completed", ""],
      [edited, "all", "z"], [edited, "all", "zz"], [list, "all", "zz"], [list, "all", "c"], [list, "all", "ca"],
      [list, "all", "d"], [list, "all", "cab"], [list, "all", "abd"], [list, "all", "ca"], [list, "all", "a"],
    ];
    for (const [tasks, status, search] of steps) {
      expect(ids(filter(tasks, status, search)), `${status} ${JSON.stringify(search)}`).toEqual(
        ids(filterTasks(tasks, status, search)),
      );
    }
  });
});

describe("counts", () => {
  it.each([
    [0, 0, 0],
    [2, 3, 67],
    [1, 8, 13], // 12.5 rounds up
    [29, 200, 15], // 14.5 exactly, not 14.4999…
    [3, 3, 100],
  ])("%i of %i is %i%%", (done, total, pct) => {
    expect(progressPercent(done, total)).toBe(pct);
  });

  it("counts completed and open tasks of the scope", () => {
    expect(countTasks([task("a"), task("b", { completed: true })])).toEqual({ completedCount: 1, openCount: 1 });
  });
});

describe("isOverdue", () => {
  it.each<[Partial<Task>, boolean]>([
    [{ dueDate: "2026-05-09" }, true],
    [{ dueDate: "2026-05-09", completed: true }, false],
    [{ dueDate: "2026-05-10" }, false],
    [{ dueDate: "" }, false],
  ])("%j", (over, expected) => {
    expect(isOverdue(task("x", over), "2026-05-10")).toBe(expected);
  });
});

describe("boardSections", () => {
  it("one section per project in workspace order, Unfiled last, empty ones dropped", () => {
    const projects = [project("p1", "One"), project("p2", "Two"), project("p3", "Three")];
    const visible = [task("a", { projectId: "p3" }), task("b", { projectId: "gone" }), task("c", { projectId: "p1" }), task("d", { projectId: "p3" })];
    const sections = boardSections(projects, visible);
    expect(sections.map((s) => [s.id, s.name, ids(s.tasks)])).toEqual([
      ["p1", "One", ["c"]],
      ["p3", "Three", ["a", "d"]],
      ["unfiled", "Unfiled", ["b"]],
    ]);
    expect(sections[2].color).toBe("#8a929e");
  });

  it("has no Unfiled section when every project exists", () => {
    expect(boardSections([project("p1")], [task("a")]).map((s) => s.id)).toEqual(["p1"]);
  });

  it("follows a change of the projects for a list grouped before", () => {
    const visible = [task("a", { projectId: "p1" }), task("b", { projectId: "p2" })];
    const before = [project("p1", "One"), project("p2", "Two")];
    const first = boardSections(before, visible);
    expect(boardSections(before, visible)).toBe(first);
    const renamed = [project("p2", "Second"), project("p1", "One")];
    expect(boardSections(renamed, visible).map((s) => [s.id, s.name])).toEqual([
      ["p2", "Second"],
      ["p1", "One"],
    ]);
    expect(boardSections(before.slice(0, 1), visible).map((s) => s.id)).toEqual(["p1", "unfiled"]);
  });
});

describe("dropSide", () => {
  const el = { getBoundingClientRect: () => ({ left: 100, top: 50, width: 200, height: 80 }) };
  it.each<[number, number, "list" | "board", string]>([
    [0, 89, "list", "before"],
    [0, 90, "list", "after"], // exactly on the middle
    [0, 91, "list", "after"],
    [199, 0, "board", "before"],
    [200, 0, "board", "after"],
    [300, 60, "board", "after"],
  ])("x=%i y=%i in %s", (clientX, clientY, view, side) => {
    expect(dropSide({ clientX, clientY }, el, view)).toBe(side);
  });
});
