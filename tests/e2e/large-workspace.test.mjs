// A workspace of several megabytes in the real window: imported through the native
// dialogs, reloaded, and brought back after its web process died, with the app alive
// throughout. Its replies cross the bridge in pieces.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import * as h from "./harness.mjs";

// Longer than WebKit keeps the script context of message replies after the last
// message (10 s): an answer given later meets a new one.
const QUIET = 11000;
const TASKS = 12000;

let desktop, xdg, app, appEnded, output, inspectorPort, session;

const T0 = "2026-01-02T03:04:05.000Z";
function workspace() {
  const projects = Array.from({ length: 40 }, (_, p) => ({
    id: `p-${p}`, name: `Project ${p}`, description: "", notes: "", color: "#3e8ed0", createdAt: T0,
  }));
  const tasks = Array.from({ length: TASKS }, (_, i) => ({
    id: `t-${i}`, projectId: `p-${i % 40}`, title: `Task ${i} — prüfen`, note: "Grüße aus der Küche. ".repeat(20),
    dueDate: "", priority: "medium", completed: i % 4 === 0, createdAt: T0, completedAt: i % 4 === 0 ? T0 : null,
  }));
  return { projects, tasks, notes: [] };
}

const js = (code, ...args) => session.driver.executeScript(code, ...args);
const storedTasks = () =>
  Number(execFileSync("sqlite3", ["-cmd", ".timeout 20000", join(xdg.dataDir, "tickwell.sqlite3"), "SELECT count(*) FROM tasks"], { encoding: "utf8" }).trim());
// Every project listed, and "All tasks" counting every open task.
const workspaceShown = () =>
  js("return document.querySelectorAll('.sidebar .project').length === 40 && document.querySelector('.sidebar nav .nav i')?.textContent")
    .then((count) => count === String(TASKS - TASKS / 4));

// Runs `steps`, failing as soon as the app ends, with what it printed last.
const whileAlive = (steps) => Promise.race([steps(), appEnded]);

// The app is started here, not by the driver: a dead web process ends a driver's session,
// so the driver attaches through the inspector and may attach again.
const attach = () =>
  h.waitFor(
    "a driver session on the workspace",
    () => h.attachDriver(desktop, xdg, inspectorPort, "return !!window.__TICKWELL__ && !!document.querySelector('.app-shell')").catch(() => null),
    { timeout: 120000 },
  );

before(async () => {
  desktop = await h.startDesktop();
  xdg = h.makeXdg();
  inspectorPort = await h.freePort();
  output = "";
  app = spawn(h.appBinary, ["--automation"], {
    env: h.appEnv(desktop, xdg, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  app.stdout.on("data", (d) => (output += d));
  app.stderr.on("data", (d) => (output += d));
  appEnded = new Promise((_, reject) =>
    app.on("exit", (code, signal) => reject(new Error(`the app ended (${code ?? signal}):\n${output.slice(-4000)}`))),
  );
  appEnded.catch(() => {});
  session = await attach();
});

after(async () => {
  session?.detach();
  if (app?.exitCode === null && app.signalCode === null) app.kill("SIGKILL");
  desktop?.stop();
  xdg?.remove();
});

test("imported through the dialogs after the file chooser stood open a while: shown and stored", () =>
  whileAlive(async () => {
    const file = join(xdg.base, "big-export.json");
    writeFileSync(file, JSON.stringify(workspace(), null, 2));
    await session.driver.findElement(By.css(".side-footer .dot-anchor")).click();
    await h.waitFor("the settings dialog", () => js("return !!document.getElementById('settings-title')"));
    const importButton = await session.driver.findElement(By.xpath("//button[normalize-space()='Import / restore']"));
    await js("arguments[0].scrollIntoView({ block: 'center' })", importButton);
    await importButton.click();
    await h.nativeDialog(desktop, "Import or restore Tickwell data");
    // The user takes a while to find the file; nothing crosses the bridge meanwhile.
    await h.sleep(QUIET);
    await h.choosePath(desktop, "Import or restore Tickwell data", file);
    await h.nativeDialog(desktop, "Replace your workspace?");
    await h.xdo(desktop.display, "key", "Tab", "Return"); // from "Cancel", the default, to "Replace & import"
    await h.waitFor("the imported workspace", workspaceShown, { timeout: 120000 });
    await h.waitFor("the imported workspace stored", () => storedTasks() === TASKS, { timeout: 120000 });
    // Later answers cross as before, also after another quiet while.
    await h.sleep(QUIET);
    assert.deepEqual(await h.callBridge(session.driver, "plugin:app|version"), { ok: true, value: "0.8.0" });
  }));

test("reloaded twice: shown each time", () =>
  whileAlive(async () => {
    for (let round = 1; round <= 2; round++) {
      await js("window.__e2eOld = true; location.reload()");
      await h.waitFor("the reloaded workspace", async () => !(await js("return !!window.__e2eOld")) && (await workspaceShown()), {
        timeout: 120000,
      });
    }
  }));

test("its web process killed: the page comes back with the workspace", () =>
  whileAlive(async () => {
    const webProcesses = () => h.webProcesses(app.pid);
    await js("window.__e2eOld = true");
    session.detach();
    const [web] = webProcesses();
    assert.ok(web, "the app's web process");
    process.kill(web, "SIGKILL");
    await h.waitFor("a new web process", () => webProcesses().some((pid) => pid !== web), { timeout: 60000 });
    session = await attach();
    assert.equal(await js("return !!window.__e2eOld"), false);
    await h.waitFor("the workspace", workspaceShown, { timeout: 120000 });
    assert.equal(storedTasks(), TASKS);
    await h.sleep(QUIET);
    assert.deepEqual(await h.callBridge(session.driver, "plugin:app|version"), { ok: true, value: "0.8.0" });
  }));
