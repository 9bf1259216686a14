import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, createEvent, fireEvent, render, screen } from "@testing-library/react";
import { dateFromToday } from "../../model/dates";
import type { Project, Task } from "../../model/types";
import { TaskPanel, type TaskPanelProps } from "./TaskPanel";

afterEach(cleanup);

const T0 = "2026-01-01T00:00:00.000Z";
function task(id: string, over: Partial<Task> = {}): Task {
  return { id, projectId: "p1", title: `Task ${id}`, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over };
}
const projects: Project[] = [
  { id: "p1", name: "Home", description: "", color: "#ff6b4a", createdAt: T0 },
  { id: "p2", name: "Work", description: "", color: "#7c6df2", createdAt: T0 },
  { id: "p3", name: "Idle", description: "", color: "#32a981", createdAt: T0 },
];
const tasks = [
  task("a", { dueDate: dateFromToday(-1), priority: "high" }),
  task("b", { projectId: "p2", completed: true, completedAt: T0 }),
  task("c", { projectId: "gone", note: "orphan" }),
  task("d", { projectId: "p2", dueDate: dateFromToday(0), priority: "low" }),
];

function setup(over: Partial<TaskPanelProps> = {}) {
  const props: TaskPanelProps = {
    projects,
    scopeTasks: tasks,
    completedCount: 1,
    scope: "all",
    statusFilter: "all",
    search: "",
    sortOrder: "manual",
    viewMode: "list",
    collapsedSections: new Set(),
    draggingTask: null,
    dropTarget: null,
    donePopTask: null,
    sortMenuOpen: false,
    composer: null,
    onStatusFilter: vi.fn(),
    onClearCompleted: vi.fn(),
    onChooseView: vi.fn(),
    onToggleSortMenu: vi.fn(),
    onChooseSort: vi.fn(),
    onToggleSection: vi.fn(),
    onToggleDone: vi.fn(),
    onOpenTask: vi.fn(),
    onOpenComposer: vi.fn(),
    onDragBegin: vi.fn(),
    onDragOver: vi.fn(),
    onDragLeave: vi.fn(),
    onDrop: vi.fn(),
    onDragEnd: vi.fn(),
    ...over,
  };
  const view = render(<TaskPanel {...props} />);
  return { props, view, el: view.container };
}

const titles = (root: Element) => [...root.querySelectorAll("article b")].map((b) => b.textContent);

describe("toolbar", () => {
  it("counts the scope in All and offers Clear completed while Active hides them", () => {
    const { el, props } = setup({ statusFilter: "active" });
    const [all, active] = el.querySelectorAll(".toolbar > div:first-child > button");
    expect(all.textContent).toBe("All4");
    expect(active.className).toBe("active");
    expect(titles(el)).toEqual(["Task a", "Task c", "Task d"]);
    fireEvent.click(screen.getByText("Clear completed"));
    expect(props.onClearCompleted).toHaveBeenCalledOnce();
  });

  it("has no Clear completed without completed tasks in scope", () => {
    const { el } = setup({ completedCount: 0 });
    expect(el.querySelector(".clear-done")).toBeNull();
  });

  it("sort menu lists the orders with the current one checked and the manual hint", () => {
    const { el, props } = setup({ sortMenuOpen: true, sortOrder: "priority" });
    const btn = el.querySelector(".sort-btn")!;
    expect([btn.textContent, btn.getAttribute("aria-expanded")]).toEqual(["Priority", "true"]);
    const items = [...el.querySelectorAll(".sort-menu button")];
    expect(items.map((b) => [b.textContent, b.className, !!b.querySelector(".menu-spacer")])).toEqual([
      ["Due date", "neutral", true],
      ["Priority", "neutral on", false],
      ["Newest", "neutral", true],
      ["Manualdrag to order", "neutral", true],
    ]);
    fireEvent.click(items[0]);
    expect(props.onChooseSort).toHaveBeenCalledWith("due");
  });

  it("view switch marks the current view", () => {
    const { el, props } = setup({ viewMode: "board" });
    const [list, board] = el.querySelectorAll(".view-toggle button");
    expect([list.getAttribute("aria-pressed"), board.getAttribute("aria-pressed"), board.className]).toEqual(["false", "true", "on"]);
    fireEvent.click(list);
    expect(props.onChooseView).toHaveBeenCalledWith("list");
  });
});

describe("empty states", () => {
  it.each([
    ["   ", "No matching tasks", "Try a different search.", false],
    ["", "Your list is clear", "Add a task when you\u2019re ready to make progress.", true],
  ])("search %j", (search, heading, text, offersAdd) => {
    const { el, props } = setup({ scopeTasks: [], completedCount: 0, search });
    expect(el.querySelector(".empty h2")!.textContent).toBe(heading);
    expect(el.querySelector(".empty p")!.textContent).toBe(text);
    const add = screen.queryByText("Add a task");
    expect(!!add).toBe(offersAdd);
    if (add) {
      fireEvent.click(add);
      expect(props.onOpenComposer).toHaveBeenCalledOnce();
    }
  });
});

describe("list rows", () => {
  it("shows project, due and priority chips; overdue only for open tasks", () => {
    const { el } = setup();
    const rows = [...el.querySelectorAll("article.task")];
    const chips = rows.map((r) => [...r.querySelectorAll("em")].map((e) => [e.className, e.textContent]));
    expect(chips[0][0]).toEqual(["project", "Home"]);
    expect(chips[0][1][0]).toBe("overdue");
    expect(chips[0][1][1]).toMatch(/^Overdue · /);
    expect(chips[0][2]).toEqual(["priority high", "high"]);
    expect(chips[1]).toEqual([["project", "Work"], ["priority medium", "medium"]]); // completed, no due date
    expect(chips[2]).toEqual([["priority medium", "medium"]]); // project missing: no chip
    expect(chips[3][1]).toEqual(["", "Today"]);
    expect(rows[1].className).toContain("done");
  });

  it("hides the project chip inside a project", () => {
    const { el } = setup({ scope: "p2", scopeTasks: [tasks[1], tasks[3]] });
    expect(el.querySelectorAll("em i").length).toBe(0);
  });

  it("check toggles, body and pencil open the dialog, done pop on its task", () => {
    const { el, props } = setup({ donePopTask: "d" });
    const row = el.querySelectorAll("article.task")[3] as HTMLElement;
    fireEvent.click(row.querySelector(".check")!);
    fireEvent.click(row.querySelector(".task-body")!);
    fireEvent.click(row.querySelector(".edit")!);
    expect(props.onToggleDone).toHaveBeenCalledWith(tasks[3]);
    expect(props.onOpenTask).toHaveBeenCalledTimes(2);
    expect(el.querySelectorAll(".done-pop").length).toBe(1);
    expect(row.querySelector(".done-pop")!.textContent).toBe("Done");
  });
});

describe("board", () => {
  it("groups by project in workspace order with Unfiled last and open counts", () => {
    const { el } = setup({ viewMode: "board" });
    const heads = [...el.querySelectorAll(".note-section-head")].map((h) => h.textContent);
    expect(heads).toEqual(["Home1 open", "Work1 open", "Unfiled1 open"]);
    const unfiled = el.querySelectorAll(".note-section")[2];
    expect((unfiled.querySelector("article") as HTMLElement).style.getPropertyValue("--note")).toBe("var(--faint)");
  });

  it("counts 0 open with Completed selected", () => {
    const { el } = setup({ viewMode: "board", statusFilter: "completed" });
    expect([...el.querySelectorAll(".note-section-head")].map((h) => h.textContent)).toEqual(["Work0 open"]);
  });

  it("folded sections show only their header", () => {
    const { el, props } = setup({ viewMode: "board", collapsedSections: new Set(["p2", "p3"]) });
    const work = el.querySelectorAll(".note-section")[1];
    expect(work.querySelector(".notes")).toBeNull();
    expect(work.querySelector("button")!.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(work.querySelector("button")!);
    expect(props.onToggleSection).toHaveBeenCalledWith("p2");
  });

  it("a project scope shows cards without sections; meta only when it says something", () => {
    const { el } = setup({ viewMode: "board", scope: "p2", scopeTasks: [tasks[1], tasks[3]] });
    expect(el.querySelector(".sections")).toBeNull();
    const cards = [...el.querySelectorAll("article.note")];
    expect(cards.map((c) => c.querySelector(".check")!.getAttribute("aria-label"))).toEqual(["Reopen Task b", "Tick off Task d"]);
    expect(cards[0].querySelector(".note-body > span")).toBeNull(); // medium, undated
    expect([...cards[1].querySelectorAll("em")].map((e) => e.textContent)).toEqual(["Today", "low"]);
  });
});

describe("drag and drop", () => {
  const leave = (from: Element, to: Element | null, clientX = 0, clientY = 0) => {
    const ev = createEvent.dragLeave(from);
    Object.defineProperties(ev, { relatedTarget: { value: to }, clientX: { value: clientX }, clientY: { value: clientY } });
    fireEvent(from, ev);
  };
  const dataTransfer = () => ({ setData: vi.fn(), setDragImage: vi.fn(), effectAllowed: "", dropEffect: "" });

  it("nothing is draggable outside manual order", () => {
    const { el } = setup({ sortOrder: "due" });
    expect(el.querySelectorAll("[draggable]").length).toBe(0);
  });

  it("rows carry the task id and report over, drop and end", () => {
    vi.useFakeTimers();
    const { el, props } = setup({ dropTarget: { id: "c", side: "before" }, draggingTask: "a" });
    const rows = el.querySelectorAll("article.task");
    expect([rows[0].className, rows[2].className]).toEqual(["task draggable dragging", "task draggable drop-before"]);
    expect(rows[0].querySelector(".check")!.getAttribute("draggable")).toBe("true");

    const dt = dataTransfer();
    fireEvent.dragStart(rows[0], { dataTransfer: dt });
    expect(dt.setData).toHaveBeenCalledWith("text/plain", "a");
    expect(dt.effectAllowed).toBe("move");
    expect(props.onDragBegin).not.toHaveBeenCalled(); // after the drag has begun
    vi.runAllTimers();
    expect(props.onDragBegin).toHaveBeenCalledWith("a");
    vi.useRealTimers();

    fireEvent.dragOver(rows[2], { dataTransfer: dataTransfer(), clientY: 10 });
    expect(props.onDragOver).toHaveBeenCalledWith("c", "after");
    leave(rows[2], rows[2].querySelector("b")!);
    expect(props.onDragLeave).not.toHaveBeenCalled(); // into its own child
    // Without relatedTarget (as the web view sends it) the pointer's place decides.
    rows[2].getBoundingClientRect = () => ({ left: 0, top: 100, right: 400, bottom: 172, width: 400, height: 72 }) as DOMRect;
    leave(rows[2], null, 50, 150);
    expect(props.onDragLeave).not.toHaveBeenCalled();
    leave(rows[2], null, 50, 172);
    expect(props.onDragLeave).toHaveBeenCalledWith("c");
    leave(rows[2], rows[3]);
    expect(props.onDragLeave).toHaveBeenCalledTimes(2);
    fireEvent.drop(rows[2], { dataTransfer: dataTransfer() });
    expect(props.onDrop).toHaveBeenCalledWith("c", "after");
    fireEvent.dragEnd(rows[0]);
    expect(props.onDragEnd).toHaveBeenCalledOnce();
  });
});

describe("long lists", () => {
  const many = Array.from({ length: 2000 }, (_, i) => task(`t${i}`, { projectId: i % 2 ? "p1" : "p2" }));

  it("mount only a window of rows in a box as tall as the whole list", () => {
    const { el } = setup({ scopeTasks: many, completedCount: 0 });
    const list = el.querySelector(".tasks") as HTMLElement;
    const mounted = list.querySelectorAll("article").length;
    expect(mounted).toBeGreaterThan(0);
    expect(mounted).toBeLessThan(200);
    expect(list.style.height).toBe(`${2000 * 72}px`);
  });

  it("keep the mounted rows covering the view as what sits above the list grows and shrinks", () => {
    const { el } = setup({ scopeTasks: many, completedCount: 0 });
    const list = el.querySelector(".tasks") as HTMLElement;
    let top = 300;
    list.getBoundingClientRect = () => ({ top, bottom: top + 2000 * 72, left: 0, right: 400, width: 400, height: 2000 * 72 }) as DOMRect;
    const rows = () => [...list.querySelectorAll("article")].map((a) => Number(a.getAttribute("data-task-id")!.slice(1)));
    // Rows from 0 to past the bottom of the window (768 high in the test page), and no more than a few beyond.
    const covers = (listTop: number) => {
      top = listTop;
      fireEvent(window, new Event("resize"));
      const shown = rows();
      const lastVisible = Math.ceil((window.innerHeight - listTop) / 72) - 1;
      expect(shown[0]).toBe(0);
      expect(shown).toEqual(shown.map((_, i) => i));
      expect(shown.length - 1).toBeGreaterThanOrEqual(lastVisible);
      expect(shown.length - 1 - lastVisible).toBeLessThanOrEqual(20);
      return shown.length;
    };
    const few = covers(760);
    const some = covers(300);
    expect(some).toBeGreaterThan(few); // more of the list in view: more rows
    const more = covers(100);
    expect(more).toBeGreaterThan(some);
    expect(covers(300)).toBe(more); // a little less in view: the covering rows are kept
    expect(covers(760)).toBe(few); // far less: the window shrinks again
  });

  it("mount only some cards of a big board, with the dragged one kept", () => {
    const { el } = setup({ scopeTasks: many, completedCount: 0, viewMode: "board", draggingTask: "t1999" });
    expect([...el.querySelectorAll(".note-section-head b")].map((b) => b.textContent)).toEqual(["Home", "Work"]);
    const cards = el.querySelectorAll("article.note");
    expect(cards.length).toBeGreaterThan(0);
    expect(cards.length).toBeLessThan(200);
    expect(el.querySelector('[data-task-id="t1999"]')!.className).toContain("dragging");
  });
});
