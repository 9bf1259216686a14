// Helpers of the tests of how the program ends: the app started as a user starts
// it (so its exit code and signals are ours to see and send), a driver attached
// to its pages, the tray's quit, and the database read and held from outside.
import { execFile, execFileSync, spawn } from "node:child_process";
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

export const database = (xdg) => join(xdg.dataDir, "tickwell.sqlite3");

export const sql = (xdg, query) =>
  execFileSync("sqlite3", ["-cmd", ".timeout 20000", database(xdg), query], { encoding: "utf8" }).trim();

/** A generated workspace (S, M or L) stored once per test file; `into(xdg)` copies it to an app's data folder. */
export function seeded(size) {
  const base = mkdtempSync(join(tmpdir(), `tickwell-seed-${size}-`));
  execFileSync(h.buildTool("bench/seed_database"), [size, base]);
  const folder = join(base, "com.hollowmere.tickwell");
  return {
    into: (xdg) => cpSync(folder, xdg.dataDir, { recursive: true }),
    remove: () => rmSync(base, { recursive: true, force: true }),
  };
}

/**
 * Starts the app with a driver attached to its pages, once they show the workspace.
 * { child, exited: Promise<{code, signal}>, driver, detach(), kill() }.
 */
export async function launchDriven(desktop, xdg) {
  const port = await h.freePort();
  const child = spawn(h.appBinary, ["--automation"], {
    env: h.appEnv(desktop, xdg, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` }),
    stdio: ["ignore", "ignore", "inherit"],
  });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const kill = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  };
  try {
    const session = await h.waitFor(
      "a driver session on the app",
      () => h.attachDriver(desktop, xdg, port, "return !!document.querySelector('.app-shell .task')").catch(() => null),
      { timeout: 120000 },
    );
    await session.driver.manage().setTimeouts({ script: 120000 });
    return { child, exited, driver: session.driver, detach: session.detach, kill };
  } catch (error) {
    kill();
    throw error;
  }
}

/** Whether the pages' save after their load has been answered. */
export const startupSaved = (driver) =>
  driver.executeScript(`return performance.getEntriesByName("tickwell-saved").length > 0`);

/** Ticks the n-th open task of the list; gives its id. */
export const tickOpenTask = (driver, n = 0) =>
  driver.executeScript(
    `const row = [...document.querySelectorAll(".task[data-task-id]")].filter((r) => !r.classList.contains("done"))[arguments[0]];
     row.querySelector(".check").click();
     return row.dataset.taskId;`,
    n,
  );

export const completed = (xdg, ids) =>
  sql(xdg, `SELECT group_concat(completed, '') FROM (SELECT completed FROM tasks WHERE id IN (${ids.map((id) => `'${id}'`).join(",")}) ORDER BY id)`);

/** True while a transaction holds the database's write lock (a save under way). */
export function writeLocked(xdg) {
  return new Promise((resolve) =>
    execFile("sqlite3", ["-cmd", ".timeout 0", database(xdg), "BEGIN IMMEDIATE; ROLLBACK;"], (error, _out, stderr) =>
      resolve(Boolean(error) && /locked/.test(String(stderr))),
    ),
  );
}

/** Another process holding the write lock until `release()`. */
export function holdWriteLock(xdg) {
  const locker = spawn("sqlite3", [database(xdg)], { stdio: ["pipe", "ignore", "ignore"] });
  locker.stdin.write("BEGIN EXCLUSIVE;\nUPDATE metadata SET value = value;\n");
  const gone = new Promise((r) => locker.on("exit", r));
  return {
    held: () => writeLocked(xdg),
    release: async () => {
      if (locker.exitCode === null) locker.stdin.end("ROLLBACK;\n");
      await gone;
    },
  };
}

/** Opens the app's tray menu and moves to "Quit Tickwell"; `choose()` picks it. */
export async function trayQuitReady(desktop, pid) {
  const visible = () => h.xdo(desktop.display, "search", "--onlyvisible", "--pid", String(pid), "--name", "");
  const before = (await visible()).trim();
  const { x, y } = await h.waitFor("the tray icon", () => h.trayIconCentre(desktop));
  // No --sync: it waits for a motion that never comes when the pointer is already there.
  await h.xdo(desktop.display, "mousemove", String(x), String(y), "click", "3");
  await h.waitFor("the tray menu", async () => (await visible()).trim() !== before);
  await h.xdo(desktop.display, "key", "--delay", "1", "Down", "Down");
  return { choose: () => h.xdo(desktop.display, "key", "Return") };
}
