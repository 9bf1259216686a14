// The "Data & updates" dialog and the information pages in the real window:
// export and import through the native file dialogs, folder sync between two
// data folders, the quick-capture hotkey, and the support mail link.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import * as h from "./harness.mjs";

let desktop;

before(async () => {
  desktop = await h.startDesktop();
});

after(() => {
  h.stopAll();
  desktop?.stop();
});

const T0 = "2026-01-02T03:04:05.000Z";
const workspace = (name, tasks) => ({
  projects: [{ id: `p-${name}`, name, description: "", color: "#7c6df2", createdAt: T0 }],
  tasks: tasks.map((title, i) => ({
    id: `t-${name}-${i}`, projectId: `p-${name}`, title, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0,
  })),
  notes: [],
});

const projectNames = (driver) => driver.executeScript("return [...document.querySelectorAll('.sidebar .project b')].map((b) => b.textContent)");
const shellShown = (driver) =>
  h.waitFor("the workspace", () => driver.executeScript("return !!document.querySelector('.app-shell')"));

/**
 * Stores `data` and reloads the pages on it. The pages save what they loaded once at
 * start, which may land after our save: then store it again.
 */
async function seed(driver, data) {
  const names = JSON.stringify(data.projects.map((p) => p.name));
  await h.waitFor("the seeded workspace", async () => {
    await shellShown(driver);
    const saved = await h.callBridge(driver, "save_data", { data });
    assert.ok(saved.ok, saved.error);
    await driver.navigate().refresh();
    await shellShown(driver);
    return JSON.stringify(await projectNames(driver)) === names;
  });
}

const button = (driver, text) => driver.findElement(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`));
const click = async (driver, text) => (await button(driver, text)).click();
const bodyText = (driver) => driver.executeScript("return document.body.innerText");
const shows = (driver, text) => h.waitFor(`"${text}"`, async () => (await bodyText(driver)).includes(text));

async function openData(driver) {
  await driver.findElement(By.css(".side-footer .dot-anchor")).click();
  await h.waitFor("the settings dialog", () => driver.executeScript("return !!document.getElementById('settings-title')"));
}

/** The native dialog with this title, once it has the focus. */
async function nativeDialog(title) {
  const id = await h.waitFor(`the dialog "${title}"`, async () =>
    (await h.xdo(desktop.display, "search", "--onlyvisible", "--name", `^${title.replace(/[?]/g, "\\?")}$`)).trim().split("\n")[0],
  );
  await h.xdo(desktop.display, "windowactivate", "--sync", id);
  await h.waitFor("the dialog to take the focus", async () => (await h.activeWindow(desktop)) === id);
  return id;
}

/** Types a full path into a GTK file chooser and accepts it. */
async function choosePath(title, path, { save = false } = {}) {
  const id = await nativeDialog(title);
  if (save) {
    // The name field has the focus and takes a whole path.
    await h.xdo(desktop.display, "key", "ctrl+a");
  } else {
    // A typed location is only taken in a folder's view (the chooser may open on "Recent").
    await h.xdo(desktop.display, "key", "alt+Home", "ctrl+l");
  }
  await h.xdo(desktop.display, "type", "--delay", "5", path);
  // The chooser reads the typed folder in the background and ignores Return until it has:
  // press it again while the dialog stays and has the focus, never into the next window.
  const gone = async () => !(await h.isViewable(desktop, id).catch(() => false));
  await h.waitFor(`"${title}" to take the path`, async () => {
    if ((await h.activeWindow(desktop)) !== id) return gone();
    await h.xdo(desktop.display, "key", "Return");
    return h.waitFor("the dialog to close", gone, { timeout: 2000 }).catch(() => false);
  });
}

const backups = (xdg) => {
  const dir = join(xdg.dataDir, "backups");
  return existsSync(dir) ? readdirSync(dir).sort() : [];
};

test("export writes the pretty workspace file; import asks first, replaces the workspace and keeps a safety backup", async () => {
  const xdg = h.makeXdg();
  const session = await h.startDriver(desktop, xdg);
  try {
    const { driver } = session;
    await seed(driver, workspace("Garden", ["Plant beans", "Water roses"]));

    const out = join(xdg.base, "exports", "garden.json");
    mkdirSync(join(xdg.base, "exports"));
    await openData(driver);
    await click(driver, "Export data");
    await choosePath("Export Tickwell data", out, { save: true });
    await shows(driver, "Your data was exported.");
    const text = readFileSync(out, "utf8");
    assert.match(text, /^\{\n {2}"projects": \[\n {4}\{\n {6}"id": "p-Garden",/);
    assert.deepEqual(
      JSON.parse(text).tasks.map((t) => t.title),
      ["Plant beans", "Water roses"],
    );

    // Another workspace to import, written as an export of it would be.
    const other = join(xdg.base, "exports", "kitchen.json");
    writeFileSync(other, JSON.stringify(workspace("Kitchen", ["Bake bread"]), null, 2));
    const before = backups(xdg);

    // "Cancel" changes nothing.
    await click(driver, "Import / restore");
    await choosePath("Import or restore Tickwell data", other);
    await nativeDialog("Replace your workspace?");
    await h.xdo(desktop.display, "key", "Escape");
    await h.waitFor("the buttons back", async () => await (await button(driver, "Import / restore")).isEnabled());
    assert.deepEqual(await projectNames(driver), ["Garden"]);
    assert.deepEqual(backups(xdg), before);
    assert.equal(await driver.executeScript("return document.querySelectorAll('.settings-note.ok, .settings-note.err').length"), 0);

    // "Replace & import" replaces it, after a backup of the old one.
    await click(driver, "Import / restore");
    await choosePath("Import or restore Tickwell data", other);
    await nativeDialog("Replace your workspace?");
    await h.xdo(desktop.display, "key", "Return");
    await h.waitFor("the imported workspace", async () => JSON.stringify(await projectNames(driver)) === '["Kitchen"]');
    assert.equal(await driver.executeScript("return !!document.getElementById('settings-title')"), false, "the dialog closed");
    const added = backups(xdg).filter((name) => !before.includes(name));
    assert.equal(added.length, 1, `one safety backup, got ${added}`);
    const safety = JSON.parse(readFileSync(join(xdg.dataDir, "backups", added[0]), "utf8"));
    assert.deepEqual(safety.projects.map((p) => p.name), ["Garden"]);
  } finally {
    await session.quit();
    xdg.remove();
  }
});

test("a sync folder gets the snapshot; a second data folder on it sees the newer one and loads it", async () => {
  const machineA = h.makeXdg();
  const machineB = h.makeXdg();
  const folder = join(machineA.base, "Synced");
  mkdirSync(folder);
  const a = await h.startDriver(desktop, machineA, { env: { HOSTNAME: "desk-a" } });
  const b = await h.startDriver(desktop, machineB, { env: { HOSTNAME: "laptop-b" } });
  try {
    await seed(a.driver, workspace("Garden", ["Plant beans"]));
    await seed(b.driver, workspace("Travel", ["Pack"]));

    await openData(a.driver);
    await click(a.driver, "Choose folder…");
    await choosePath("Choose a folder to keep the snapshot in", folder);
    await shows(a.driver, "Snapshot folder set. A copy of your workspace was saved there.");
    await shows(a.driver, "Up to date — snapshot saved");
    const snapshot = JSON.parse(readFileSync(join(folder, "tickwell-workspace.json"), "utf8"));
    assert.equal(snapshot.device, "desk-a");
    assert.deepEqual(snapshot.projects.map((p) => p.name), ["Garden"]);

    // The second machine joins the folder (its own snapshot goes there), then the first one changes something.
    assert.deepEqual(await h.callBridge(b.driver, "set_sync_folder", { folder }), { ok: true, value: null });
    const joined = JSON.parse(readFileSync(join(folder, "tickwell-workspace.json"), "utf8")).savedAt;
    await h.waitFor("a new second", () => Math.floor(Date.now() / 1000) > joined);
    await seed(a.driver, workspace("Garden", ["Plant beans", "Harvest"]));
    await h.waitFor("the first machine's snapshot", () => JSON.parse(readFileSync(join(folder, "tickwell-workspace.json"), "utf8")).savedAt > joined);

    await openData(b.driver);
    await shows(b.driver, "A newer snapshot is waiting from desk-a (");
    await click(b.driver, "Load snapshot");
    await h.waitFor("the loaded workspace", async () => JSON.stringify(await projectNames(b.driver)) === '["Garden"]');
    const titles = await b.driver.executeScript("return [...document.querySelectorAll('.task-panel')].map((p) => p.innerText).join()");
    assert.match(titles, /Harvest/);
    await openData(b.driver);
    await shows(b.driver, "Up to date — snapshot saved");
  } finally {
    await a.quit();
    await b.quit();
    machineA.remove();
    machineB.remove();
  }
});
