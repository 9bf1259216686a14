// Workspace start-up, saving, theme and layout in the real window; what is
// stored is read back from the database file itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop, xdg, driver;

const app = h.drivenForFile((started) => ({ desktop, xdg, driver } = started));

const db = () => join(xdg.dataDir, "tickwell.sqlite3");
function sql(query, file = db()) {
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", file, query], { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : [];
}
const storedTasks = () => sql("SELECT id, title, completed FROM tasks ORDER BY position");
const storedProjects = () => sql("SELECT id, name FROM projects ORDER BY position");
const js = (code, ...args) => driver.executeScript(code, ...args);
const text = (css) => js("return document.querySelector(arguments[0])?.textContent ?? null", css);

async function workspaceShown() {
  await h.waitFor("the workspace", () => js("return !!document.querySelector('.app-shell')"));
}
async function reload() {
  await driver.navigate().refresh();
  await h.waitFor("a screen", () => js("return !!document.querySelector('.app-shell, .storage-screen button')"));
}
/** Deletes the database so the next load meets a never-initialized one. */
function dropDatabase() {
  for (const suffix of ["", "-wal", "-shm"]) rmSync(db() + suffix, { force: true });
}

const T0 = "2026-01-02T03:04:05.000Z";
const today = () => {
  const d = new Date();
  return new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 10);
};
const project = (id, name, description = "") => ({ id, name, description, color: "#7c6df2", createdAt: T0 });
const task = (id, projectId, over = {}) => ({
  id, projectId, title: id, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});

test("a first start shows the first-run sample and stores it", async () => {
  await workspaceShown();
  assert.equal(await text(".sidebar .project b"), "Getting started");
  assert.equal(await text(".sidebar .project i"), "4");
  await h.waitFor("the stored sample", () => storedTasks().length === 4);
  assert.deepEqual(storedTasks().map((t) => t.id), ["gs1", "gs2", "gs3", "gs4"]);
  assert.deepEqual(sql("SELECT due_date AS due FROM tasks WHERE id = 'gs2'"), [{ due: today() }]);
});

test("counts and summary cards of a known workspace", async () => {
  const data = {
    projects: [project("launch", "Launch", "Ship it"), project("home", "Home"), project("idle", "Idle")],
    tasks: [
      task("a", "launch", { completed: true, completedAt: T0 }),
      task("b", "launch", { completed: true, completedAt: T0 }),
      task("c", "launch", { dueDate: today() }),
      task("d", "home", { dueDate: today() }),
      task("e", "idle", { completed: true, completedAt: T0 }),
    ],
    notes: [],
  };
  const saved = await h.callBridge(driver, "save_data", { data });
  assert.ok(saved.ok, saved.error);
  await reload();
  await workspaceShown();
  const sidebar = await js(`return [...document.querySelectorAll('.sidebar .nav, .sidebar .project')]
    .map((b) => [b.querySelector('b').textContent, b.querySelector('i')?.textContent ?? null])`);
  assert.deepEqual(sidebar, [["All tasks", "2"], ["Open work", null], ["Completed", null], ["Launch", "1"], ["Home", "1"], ["Idle", null]]);
  const cards = () => js("return [...document.querySelectorAll('.summary .card')].map((c) => c.innerText.replace(/\\s+/g, ' ').trim())");
  assert.deepEqual(await cards(), ["PROGRESS 60% 3 of 5 tasks ticked off", "STILL MOVING 2 open tasks", "DUE TODAY 2 worth a look"]);

  await driver.executeScript("[...document.querySelectorAll('.sidebar .project')].find((b) => b.textContent.startsWith('Launch')).click()");
  await h.waitFor("the project heading", async () => (await text(".title-row h1")) === "Launch");
  assert.equal(await text(".title-row p"), "Ship it");
  assert.deepEqual(await cards(), ["PROGRESS 67% 2 of 3 tasks ticked off", "STILL MOVING 1 open task", "DUE TODAY 1 worth a look"]);
  assert.equal(await js("return getComputedStyle(document.querySelector('.ring')).getPropertyValue('--p').trim()"), "241.2deg");
  assert.equal(await text(".tip span"), "2 ticked off here.");
});

test("a legacy workspace in browser storage is handed over once", async () => {
  const legacy = { projects: [{ ...project("old", "From before"), notes: "  kept words  " }], tasks: [task("x", "old")] };
  dropDatabase();
  await js("localStorage.setItem('tickwell-data-v1', arguments[0])", JSON.stringify(legacy));
  await reload();
  await workspaceShown();
  assert.equal(await text(".sidebar .project b"), "From before");
  assert.equal(await js("return localStorage.getItem('tickwell-data-v1')"), null);
  await h.waitFor("the migrated note", () => sql("SELECT body FROM notes").length === 1);
  assert.deepEqual(sql("SELECT body, created_at AS createdAt FROM notes"), [{ body: "kept words", createdAt: T0 }]);
  assert.deepEqual(sql("SELECT notes FROM projects"), [{ notes: "" }]);

  // Once the database holds a workspace, a legacy copy is dropped unused.
  await js("localStorage.setItem('tickwell-data-v1', arguments[0])", JSON.stringify({ projects: [], tasks: [] }));
  await reload();
  await workspaceShown();
  assert.deepEqual(storedProjects(), [{ id: "old", name: "From before" }]);
  assert.equal(await js("return localStorage.getItem('tickwell-data-v1')"), null);
});

test("a legacy copy that does not read as a workspace is kept aside and the workspace still opens", async () => {
  const refused = '{"projects":[{"id":1}],"tasks":[]}';
  dropDatabase();
  await js("localStorage.removeItem('tickwell-data-refused-v1'); localStorage.setItem('tickwell-data-v1', arguments[0])", refused);
  await reload();
  await workspaceShown();
  assert.equal(await text(".sidebar .project b"), "Getting started");
  assert.equal(await js("return localStorage.getItem('tickwell-data-refused-v1')"), refused);
  assert.equal(await js("return localStorage.getItem('tickwell-data-v1')"), null);
  await h.waitFor("the stored sample", () => storedTasks().length === 4);
});

test("a legacy copy the database cannot store shows the storage screen, and Try again sends it again", async () => {
  const unstorable = JSON.stringify({ projects: [], tasks: [task("orphan", "nowhere")] });
  dropDatabase();
  await js("localStorage.removeItem('tickwell-data-refused-v1'); localStorage.setItem('tickwell-data-v1', arguments[0])", unstorable);
  await reload();
  const failed = async () => {
    await h.waitFor("the storage screen", () => js("return !!document.querySelector('.storage-screen button')"));
    assert.equal(await text(".storage-screen h1, .storage-screen h2"), "Tickwell could not open its data");
    assert.match(await text(".storage-screen p"), /^Could not /);
    assert.equal(await js("return localStorage.getItem('tickwell-data-v1')"), unstorable);
    assert.equal(await js("return localStorage.getItem('tickwell-data-refused-v1')"), null);
    // Nothing was committed in its place: no sample, no tasks.
    const hasTasks = sql("SELECT name FROM sqlite_master WHERE name = 'tasks'").length > 0;
    assert.deepEqual(hasTasks ? storedTasks() : [], []);
  };
  await failed();
  await js("document.querySelector('.storage-screen button').click()");
  await failed();

  // With the copy gone, Try again opens the first-run sample.
  await js("localStorage.removeItem('tickwell-data-v1'); document.querySelector('.storage-screen button').click()");
  await workspaceShown();
  await h.waitFor("the stored sample", () => storedTasks().length === 4);
});

/** Clicks the check of the list row titled `title`. */
async function tick(title) {
  await h.waitFor(`the row "${title}"`, () =>
    js(
      `const row = [...document.querySelectorAll('.task')].find((r) => r.querySelector('.task-body')?.textContent.includes(arguments[0]));
       if (!row) return false;
       row.querySelector('.check').click();
       return true;`,
      title,
    ),
  );
}
const completed = (id) => sql(`SELECT completed, completed_at AS at FROM tasks WHERE id = '${id}'`)[0];

test("ticking a task stores it, and it is still ticked after a restart", async () => {
  dropDatabase();
  await reload();
  await workspaceShown();
  await h.waitFor("the stored sample", () => storedTasks().length === 4);
  await tick("Tick off your first task");
  await h.waitFor("gs1 stored as done", () => completed("gs1")?.completed === 1);
  assert.match(completed("gs1").at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  await app.restart();
  await workspaceShown();
  assert.equal(await text(".summary .progress strong"), "1 of 4");
  assert.equal(completed("gs1").completed, 1);
});

test("an unreadable database shows the storage screen; Try again recovers once it is fixed", async () => {
  await workspaceShown();
  const good = join(xdg.base, "good.sqlite3");
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", db(), `.backup '${good}'`]);
  dropDatabase();
  writeFileSync(db(), "this is not a database at all\n".repeat(200));
  await reload();
  await h.waitFor("the failure", async () => (await text(".storage-screen h1")) === "Tickwell could not open its data");
  const sentence = await text(".storage-screen p");
  assert.match(sentence, /^Could not .+: .+/);
  assert.equal(await text(".storage-screen button"), "Try again");

  dropDatabase();
  copyFileSync(good, db());
  await js("document.querySelector('.storage-screen button').click()");
  await workspaceShown();
  assert.equal(await text(".sidebar .project b"), "Getting started");
});

test("the theme is applied at start and follows the system while it is system", async () => {
  // A desktop of its own, with a settings daemon whose theme name can change live.
  const own = await h.startDesktop();
  const ownXdg = h.makeXdg();
  const conf = join(ownXdg.base, "xsettingsd.conf");
  writeFileSync(conf, 'Net/ThemeName "Adwaita"\n');
  const settings = spawn("xsettingsd", ["-c", conf], { env: h.baseEnv({ DISPLAY: own.display }), stdio: "ignore" });
  await h.sleep(300);
  const s = await h.startDriver(own, ownXdg);
  const setSystemDark = async (dark) => {
    writeFileSync(conf, `Net/ThemeName "${dark ? "Adwaita-dark" : "Adwaita"}"\n`);
    settings.kill("SIGHUP");
    await h.waitFor("the system scheme", () =>
      s.driver.executeScript("return matchMedia('(prefers-color-scheme: dark)').matches === arguments[0]", dark),
    );
  };
  const theme = () => s.driver.executeScript("return [document.documentElement.dataset.theme, getComputedStyle(document.documentElement).backgroundColor]");
  const open = async (query = "") => {
    await s.driver.get(`tickwell://localhost/index.html${query}`);
    await h.waitFor("the workspace", () => s.driver.executeScript("return !!document.querySelector('.app-shell')"));
  };
  const light = ["light", "rgb(247, 247, 248)"];
  const dark = ["dark", "rgb(23, 28, 36)"];
  try {
    await open();
    assert.deepEqual(await theme(), light);
    await setSystemDark(true);
    await h.waitFor("dark by the system", async () => (await theme())[0] === "dark");
    assert.deepEqual(await theme(), dark);

    await s.driver.executeScript("localStorage.setItem('tickwell-theme-v1', 'light')");
    await open();
    assert.deepEqual(await theme(), light);
    await setSystemDark(false);
    await setSystemDark(true);
    assert.deepEqual(await theme(), light);

    await open("?theme=dark");
    assert.deepEqual(await theme(), dark);
    await s.driver.executeScript("localStorage.setItem('tickwell-theme-v1', 'system')");
    await open("?theme=system");
    assert.deepEqual(await theme(), dark); // follows the (dark) system, the address's "system" is ignored
    await setSystemDark(false);
    await h.waitFor("light by the system", async () => (await theme())[0] === "light");
  } finally {
    await s.quit();
    settings.kill();
    own.stop();
    ownXdg.remove();
  }
});
