import { afterEach, describe, expect, it } from "vitest";
import { afterNextPaint } from "./state/saveChain";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import App from "./App";
import type { AppData, SyncState } from "./model/types";
import { LEGACY_KEY, REFUSED_LEGACY_KEY } from "./platform/legacy";
import { dateFromToday } from "./model/dates";

// jsdom has no desktop shell: this stands in for its page bridge, with replies given by hand.
interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
}
function installShell() {
  const calls: Call[] = [];
  (window as { __TICKWELL__?: unknown }).__TICKWELL__ = {
    invoke: (cmd: string, args: Record<string, unknown>) =>
      new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject })),
    listen: async () => 1,
    unlisten: async () => undefined,
  };
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  return { calls, of };
}

// Saves start after the next frame; let one pass, then whatever it queued.
async function settle() {
  await act(async () => {
    await afterNextPaint();
    await new Promise((r) => setTimeout(r, 0));
  });
}

afterEach(() => {
  cleanup();
  delete (window as { __TICKWELL__?: unknown }).__TICKWELL__;
  localStorage.clear();
});

const T0 = "2026-01-01T00:00:00.000Z";
const known: AppData = {
  projects: [
    { id: "p1", name: "Launch", description: "Ship it", color: "#7c6df2", createdAt: T0 },
    { id: "p2", name: "Home", description: "", color: "#32a981", createdAt: T0 },
    { id: "p3", name: "Quiet", description: "", color: "#3e8ed0", createdAt: T0 },
  ],
  tasks: [
    { id: "t1", projectId: "p1", title: "One", note: "", dueDate: "", priority: "low", completed: true, createdAt: T0, completedAt: T0 },
    { id: "t2", projectId: "p1", title: "Two", note: "", dueDate: "", priority: "low", completed: true, createdAt: T0, completedAt: T0 },
    { id: "t3", projectId: "p1", title: "Three", note: "", dueDate: dateFromToday(0), priority: "low", completed: false, createdAt: T0 },
    { id: "t4", projectId: "p2", title: "Four", note: "", dueDate: dateFromToday(0), priority: "low", completed: false, createdAt: T0 },
    { id: "t5", projectId: "p3", title: "Five", note: "", dueDate: dateFromToday(0), priority: "low", completed: true, createdAt: T0, completedAt: T0 },
  ],
  notes: [],
};

describe("outside the shell", () => {
  it("shows the sample workspace at once and calls nothing", async () => {
    render(<App />);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("All tasks");
    expect(document.querySelector(".projects")!.textContent).toContain("Getting started");
    expect(document.querySelector(".nav.active i")!.textContent).toBe("4");
  });
});

describe("first load", () => {
  it("sends the sample on a first start, shows the reply and saves it once", async () => {
    const shell = installShell();
    render(<App />);
    expect(screen.getByText("Opening your workspace")).toBeTruthy();
    const [load] = shell.of("load_data");
    const initial = load.args.initialData as AppData;
    expect(initial.tasks.map((t) => t.id)).toEqual(["gs1", "gs2", "gs3", "gs4"]);
    expect(shell.of("save_data")).toHaveLength(0);

    load.resolve(initial);
    await settle();
    expect(document.querySelector(".projects")!.textContent).toContain("Getting started");
    expect(shell.of("save_data").map((c) => c.args.data)).toEqual([initial]);
  });

  it("hands a legacy workspace over once, migrating its project notes before the first save", async () => {
    const legacy = { projects: [{ ...known.projects[0], notes: "  remember this \n" }], tasks: [] };
    localStorage.setItem(LEGACY_KEY, JSON.stringify(legacy));
    const shell = installShell();
    render(<App />);
    const [load] = shell.of("load_data");
    expect(load.args.initialData).toEqual(legacy);
    load.resolve(legacy);
    await settle();
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
    const saved = shell.of("save_data")[0].args.data as AppData;
    expect(saved.projects[0].notes).toBe("");
    expect(saved.notes.map((n) => [n.projectId, n.body, n.createdAt])).toEqual([["p1", "remember this", T0]]);
  });

  it.each([
    "Could not open the database: file is not a database",
    "Could not replace existing Tickwell data: database is locked",
    "Could not replace existing Tickwell data: database or disk is full",
    "Could not save task 'Orphan': FOREIGN KEY constraint failed",
    "Tickwell is not running inside its window.",
  ])("a load that fails with %j shows it, keeps the legacy copy, and Try again sends it again", async (sentence) => {
    const legacy = { projects: [], tasks: [] };
    localStorage.setItem(LEGACY_KEY, JSON.stringify(legacy));
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].reject(sentence);
    await settle();
    expect(shell.of("load_data")).toHaveLength(1); // never retried with the sample behind the user's back
    expect(screen.getByText("Tickwell could not open its data")).toBeTruthy();
    expect(screen.getByText(sentence)).toBeTruthy();
    expect(shell.of("save_data")).toHaveLength(0);
    expect(localStorage.getItem(LEGACY_KEY)).not.toBeNull();
    expect(localStorage.getItem(REFUSED_LEGACY_KEY)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("Opening your workspace")).toBeTruthy();
    const retry = shell.of("load_data")[1];
    expect(retry.args.initialData).toEqual(legacy);
    retry.resolve(known);
    await settle();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("All tasks");
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();
  });

  it("a legacy copy the native side refuses is kept aside and the workspace opens without it", async () => {
    const text = '{"projects":[{"id":1}],"tasks":[]}';
    localStorage.setItem(LEGACY_KEY, text);
    const shell = installShell();
    const first = render(<App />);
    shell.of("load_data")[0].reject("invalid args `initialData` for command `load_data`: invalid type");
    await settle();
    const second = shell.of("load_data")[1];
    expect((second.args.initialData as AppData).tasks.map((t) => t.id)).toEqual(["gs1", "gs2", "gs3", "gs4"]);
    second.resolve(second.args.initialData);
    await settle();
    expect(document.querySelector(".projects")!.textContent).toContain("Getting started");
    expect(shell.of("save_data")).toHaveLength(1);
    expect(localStorage.getItem(REFUSED_LEGACY_KEY)).toBe(text);
    expect(localStorage.getItem(LEGACY_KEY)).toBeNull();

    // The next start does not send it again.
    first.unmount();
    const next = installShell();
    render(<App />);
    expect((next.of("load_data")[0].args.initialData as AppData).tasks[0].id).toBe("gs1");
  });

  it("a failed first save raises the banner over the loaded workspace", async () => {
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].resolve(known);
    await settle();
    shell.of("save_data")[0].reject("Could not save the workspace: database is locked");
    await settle();
    expect(document.querySelector(".storage-warning")!.textContent).toBe(
      "Changes are not saved: Could not save the workspace: database is locked. Tickwell keeps trying.",
    );
  });
});

describe("start-up dot", () => {
  it.each([
    [{ folder: "/s", lastSeen: 100, remoteSavedAt: 200, remoteDevice: "desk" }, true],
    [{ folder: "/s", lastSeen: 200, remoteSavedAt: 200, remoteDevice: "desk" }, false],
    [{ folder: "/s", lastSeen: 0, remoteSavedAt: 0, remoteDevice: null }, false],
    [{ folder: null, lastSeen: 0, remoteSavedAt: null, remoteDevice: null }, false],
  ] as [SyncState, boolean][])("sync state %j shows the dot: %s", async (state, dot) => {
    const shell = installShell();
    render(<App />);
    shell.of("get_sync_state")[0].resolve(state);
    shell.of("load_data")[0].resolve(known);
    await settle();
    expect(document.querySelector(".update-dot") !== null).toBe(dot);
    if (dot) {
      expect(document.querySelector(".update-dot")!.getAttribute("title")).toBe("Something new in Data & updates");
      // Opening "Data" clears the dot only when it shows the dialog.
      fireEvent.click(screen.getByText("Data"));
      expect(document.querySelector(".update-dot") === null).toBe(document.querySelector(".backdrop") !== null);
    }
  });
});

describe("layout on a known workspace", () => {
  async function loadKnown() {
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].resolve(known);
    await settle();
  }
  const card = (caption: string) => screen.getByText(caption).closest(".card") as HTMLElement;

  it("counts open tasks in the sidebar and fills the summary for all tasks", async () => {
    await loadKnown();
    const nav = document.querySelectorAll(".sidebar .nav");
    expect([...nav].map((b) => b.textContent)).toEqual(["All tasks2", "Open work", "Completed"]);
    const projects = [...document.querySelectorAll(".sidebar .project")];
    expect(projects.map((b) => [b.querySelector("b")!.textContent, b.querySelector("i")?.textContent ?? null])).toEqual([
      ["Launch", "1"],
      ["Home", "1"],
      ["Quiet", null],
    ]);
    expect(card("Progress").querySelector(".ring b")!.textContent).toBe("60%");
    expect(card("Progress").querySelector("strong")!.textContent).toBe("3 of 5");
    expect(card("Still moving").textContent).toContain("2open tasks");
    expect(card("Due today").querySelector("strong")!.textContent).toBe("2");
    expect(document.querySelector(".tip span")!.textContent).toBe("3 ticked off here.");
    expect(screen.getByText("A clear view of every task, across every project.")).toBeTruthy();
  });

  it("a selected project shows its heading, ring angle and singular wording", async () => {
    await loadKnown();
    fireEvent.click(screen.getByText("Launch", { selector: ".sidebar b" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Launch");
    expect(screen.getByText("Ship it")).toBeTruthy();
    expect(document.querySelector(".eyebrow")!.textContent).toBe("Project");
    const ring = card("Progress").querySelector<HTMLElement>(".ring")!;
    expect(ring.style.getPropertyValue("--p")).toBe("241.2deg");
    expect(ring.textContent).toBe("67%");
    expect(card("Still moving").querySelector("p")!.textContent).toBe("open task");
    expect(document.querySelector(".sidebar .project.active b")!.textContent).toBe("Launch");
    expect(document.querySelector(".sidebar .nav.active")).toBeNull();

    fireEvent.click(screen.getByText("Home", { selector: ".sidebar b" }));
    expect(screen.getByText("A clear view of every task, across every project.")).toBeTruthy();
    expect(document.querySelector(".tip span")!.textContent).toBe("Tick off your first task.");
  });

  it("Open work and Completed keep the all-tasks heading and become the active entry", async () => {
    await loadKnown();
    fireEvent.click(screen.getByText("Completed", { selector: ".sidebar b" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("All tasks");
    expect(document.querySelector(".sidebar .nav.active b")!.textContent).toBe("Completed");
    expect(card("Progress").querySelector("strong")!.textContent).toBe("3 of 5");
  });

  it("an empty workspace shows zeros everywhere", async () => {
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].resolve({ projects: [], tasks: [], notes: [] });
    await settle();
    expect(document.querySelector(".nav.active i")!.textContent).toBe("0");
    expect(document.querySelectorAll(".sidebar .project")).toHaveLength(0);
    expect(document.querySelector(".tip span")!.textContent).toBe("Tick off your first task.");
    expect(card("Progress").textContent).toContain("0%");
    expect(card("Progress").querySelector("strong")!.textContent).toBe("0 of 0");
    expect(within(card("Still moving")).getByText("open tasks")).toBeTruthy();
    expect(card("Due today").querySelector("strong")!.textContent).toBe("0");
  });
});

describe("right-click", () => {
  it("inside the shell, only text fields keep the web view's menu", async () => {
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].resolve(known);
    await settle();
    const cancelled = (el: Element) => !fireEvent.contextMenu(el);
    expect(cancelled(document.querySelector(".sidebar")!)).toBe(true);
    expect(cancelled(document.querySelector(".search input")!)).toBe(false);
    expect(cancelled(screen.getByRole("button", { name: "Create project" }))).toBe(true);
  });
});

describe("saving changes", () => {
  const checkOf = (title: string) =>
    [...document.querySelectorAll(".task")].find((row) => row.textContent!.includes(title))!.querySelector<HTMLButtonElement>(".check")!;

  it("two quick changes while a save is out make two more saves, in order, the second holding both", async () => {
    const shell = installShell();
    render(<App />);
    shell.of("load_data")[0].resolve(known);
    await settle();
    expect(shell.of("save_data")).toHaveLength(1); // the one after loading, still unanswered

    fireEvent.click(checkOf("Three"));
    fireEvent.click(checkOf("Four"));
    await settle();
    expect(shell.of("save_data")).toHaveLength(1);

    shell.of("save_data")[0].resolve(null);
    await settle();
    const second = shell.of("save_data")[1].args.data as AppData;
    expect(second.tasks.filter((t) => t.completed).map((t) => t.id)).toEqual(["t1", "t2", "t3", "t5"]);
    expect(shell.of("save_data")).toHaveLength(2);

    shell.of("save_data")[1].reject("Could not replace existing Tickwell data: database is locked");
    await settle();
    expect(document.querySelector(".storage-warning")!.textContent).toBe(
      "Changes are not saved: Could not replace existing Tickwell data: database is locked. Tickwell keeps trying.",
    );
    const third = shell.of("save_data")[2].args.data as AppData;
    expect(third.tasks.filter((t) => t.completed).map((t) => t.id)).toEqual(["t1", "t2", "t3", "t4", "t5"]);
    third.tasks.forEach((t) => expect(t.completed === ("completedAt" in t)).toBe(true));

    shell.of("save_data")[2].resolve(null);
    await settle();
    expect(document.querySelector(".storage-warning")).toBeNull();
    expect(shell.of("save_data")).toHaveLength(3); // the failed one is not sent again
  });

  it("the quick-capture event opens the composer", async () => {
    let fire: (() => void) | undefined;
    const shell = installShell();
    (window as unknown as { __TICKWELL__: { listen: unknown } }).__TICKWELL__.listen = async (event: string, handler: () => void) => {
      if (event === "quick-capture") fire = handler;
      return 7;
    };
    render(<App />);
    shell.of("load_data")[0].resolve(known);
    await settle();
    expect(document.querySelector(".composer")).toBeNull();
    act(() => fire!());
    await settle();
    expect(document.querySelector(".composer")).not.toBeNull();
  });
});

describe("what is open and what the keyboard sees", () => {
  // Each way of opening something, on the in-memory sample workspace.
  const selectSample = () => fireEvent.click(screen.getByText("Getting started", { selector: "aside b" }));
  const states: [string, () => void][] = [
    ["nothing", () => undefined],
    ["the composer", () => fireEvent.click(screen.getByTitle("Add task (N)"))],
    ["the task dialog", () => fireEvent.click(document.querySelector(".task-body")!)],
    ["the new-project dialog", () => fireEvent.click(screen.getByRole("button", { name: "Create project" }))],
    [
      "the edit-project dialog",
      () => {
        selectSample();
        fireEvent.click(screen.getByRole("button", { name: "Project menu" }));
        fireEvent.click(screen.getByText("Edit project"));
      },
    ],
    ["the sort menu", () => fireEvent.click(document.querySelector(".sort-btn")!)],
    [
      "the project menu",
      () => {
        selectSample();
        fireEvent.click(screen.getByRole("button", { name: "Project menu" }));
      },
    ],
    ["Data", () => fireEvent.click(screen.getByText("Data"))],
    ["Privacy", () => fireEvent.click(screen.getByText("Privacy"))],
    ["Terms", () => fireEvent.click(screen.getByText("Terms"))],
    ["Support", () => fireEvent.click(screen.getByText("Support"))],
  ];
  const dialogDrawn = () => document.querySelector(".backdrop") !== null;
  const press = (key: string) => fireEvent.keyDown(document.body, { key });

  it.each(states)("after opening %s, the shortcuts are blocked exactly while a dialog is drawn", (_, open) => {
    render(<App />);
    open();
    const drawn = dialogDrawn();
    press("/");
    expect(document.activeElement === document.querySelector(".search input")).toBe(!drawn);
    (document.activeElement as HTMLElement).blur();
    const composerBefore = document.querySelector(".composer") !== null;
    press("n");
    expect(document.querySelector(".composer") !== null).toBe(drawn ? composerBefore : true);
  });

  it.each(states)("with the composer open, after opening %s, Escape closes what is drawn first", (_, open) => {
    render(<App />);
    fireEvent.click(screen.getByTitle("Add task (N)"));
    open();
    const drawn = dialogDrawn();
    press("Escape");
    expect(dialogDrawn()).toBe(false);
    expect(document.querySelector(".menu")).toBeNull();
    // A composer beneath a dialog waits for a second Escape.
    expect(document.querySelector(".composer") !== null).toBe(drawn);
    press("Escape");
    expect(document.querySelector(".composer")).toBeNull();
  });
});
