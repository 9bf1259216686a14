// Saves run beside the window on a thread of their own: a hotkey command sent
// right behind a large save answers before it, a storage command behind it sees
// it, and the program ends only after the save it received is stored.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop;

h.desktopForFile((d) => (desktop = d));

// Builds a workspace of `count` tasks in the page (a few megabytes of JSON, so its
// save takes a while) whose task titles carry `label`.
const workspaceScript = `
  window.__e2eWorkspace = (count, label) => {
    const project = { id: "p-1", name: "Big", description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" };
    const tasks = Array.from({ length: count }, (_, i) => ({
      id: "task-" + i, projectId: "p-1", title: label + " " + i, note: "Grüße ".repeat(30), dueDate: "",
      priority: "medium", completed: false, createdAt: "2026-01-02T00:00:00.000Z", completedAt: null,
    }));
    return { projects: [project], tasks, notes: [] };
  };`;

async function startApp(xdg) {
  const session = await h.startDriver(desktop, xdg);
  await session.driver.manage().setTimeouts({ script: 180000 });
  await session.driver.executeScript(workspaceScript);
  // The pages save once after their load; let that settle before sending our own.
  await h.waitFor("the start-up save", () =>
    session.driver.executeScript(`return performance.getEntriesByName("tickwell-saved").length > 0`),
  );
  return session;
}

test("a hotkey command answers while a save runs; a storage command behind it sees the save", async () => {
  const xdg = h.makeXdg();
  const session = await startApp(xdg);
  try {
    const r = await session.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const T = window.__TICKWELL__;
      const answered = [];
      const note = (name) => (value) => (answered.push(name), value);
      Promise.all([
        T.invoke("save_data", { data: window.__e2eWorkspace(10000, "first") }).then(note("save_data")),
        T.invoke("get_quick_capture_shortcut").then(note("get_quick_capture_shortcut")),
        T.invoke("load_data", {}).then(note("load_data")),
      ]).then(([, shortcut, loaded]) => done({ answered, shortcut, count: loaded.tasks.length, last: loaded.tasks.at(-1).title }),
              (e) => done(String(e)));`);
    assert.deepEqual(r, {
      answered: ["get_quick_capture_shortcut", "save_data", "load_data"],
      shortcut: { accelerator: "CommandOrControl+Shift+K", active: true },
      count: 10000,
      last: "first 9999",
    });
  } finally {
    await session.quit();
    xdg.remove();
  }
});

test("exit right behind a large save ends the program only once the save is stored", async () => {
  const xdg = h.makeXdg();
  const session = await startApp(xdg);
  const pid = session.appPid;
  try {
    // Both go out at once: the exit waits for the save's body, then for the save itself.
    await session.driver
      .executeScript(
        `const T = window.__TICKWELL__;
         T.invoke("save_data", { data: window.__e2eWorkspace(15000, "last words") });
         T.invoke("plugin:process|exit", { code: 0 });`,
      )
      .catch(() => {});
    await h.waitFor("the program to end", () => !h.isAlive(pid), { timeout: 60000 });
    const db = join(xdg.dataDir, "tickwell.sqlite3");
    const stored = execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, "SELECT count(*), max(position) FROM tasks; SELECT title FROM tasks WHERE position = 14999"], {
      encoding: "utf8",
    });
    assert.equal(stored, "15000|14999\nlast words 14999\n");
  } finally {
    await session.quit();
    xdg.remove();
  }
});
