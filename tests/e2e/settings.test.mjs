// The "Data & updates" dialog and the information pages in the real window:
// export and import through the native file dialogs, folder sync between two
// data folders, the quick-capture hotkey, and the support mail link.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import * as h from "./harness.mjs";

let desktop;

h.desktopForFile((d) => (desktop = d));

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
async function click(driver, text) {
  const found = await button(driver, text);
  // The dialog's body scrolls on its own; bring the button into its view first.
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", found);
  await found.click();
}
const bodyText = (driver) => driver.executeScript("return document.body.innerText");
const shows = (driver, text) => h.waitFor(`"${text}"`, async () => (await bodyText(driver)).includes(text));

async function openData(driver) {
  await driver.findElement(By.css(".side-footer .dot-anchor")).click();
  await h.waitFor("the settings dialog", () => driver.executeScript("return !!document.getElementById('settings-title')"));
}

const nativeDialog = (title) => h.nativeDialog(desktop, title);
const choosePath = (title, path, options) => h.choosePath(desktop, title, path, options);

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
    // Left by killed writers an hour ago: another program's, and one of an earlier export to this very file.
    const stranger = join(xdg.base, "exports", ".x.odt.4194303-7.tmp");
    const ours = join(xdg.base, "exports", ".garden.json.4194303-2.tmp");
    for (const leftover of [stranger, ours]) {
      writeFileSync(leftover, "half");
      utimesSync(leftover, Date.now() / 1000 - 3600, Date.now() / 1000 - 3600);
    }
    await openData(driver);
    await click(driver, "Export data");
    await choosePath("Export Tickwell data", out, { save: true });
    await shows(driver, "Your data was exported.");
    assert.deepEqual(readdirSync(join(xdg.base, "exports")).sort(), [".x.odt.4194303-7.tmp", "garden.json"]);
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

    // "Cancel", the default that Enter picks, changes nothing.
    await click(driver, "Import / restore");
    await choosePath("Import or restore Tickwell data", other);
    await nativeDialog("Replace your workspace?");
    await h.xdo(desktop.display, "key", "Return");
    await h.waitFor("the buttons back", async () => await (await button(driver, "Import / restore")).isEnabled());
    assert.deepEqual(await projectNames(driver), ["Garden"]);
    assert.deepEqual(backups(xdg), before);
    assert.equal(await driver.executeScript("return document.querySelectorAll('.settings-note.ok, .settings-note.err').length"), 0);

    // "Replace & import" replaces it, after a backup of the old one.
    await click(driver, "Import / restore");
    await choosePath("Import or restore Tickwell data", other);
    await nativeDialog("Replace your workspace?");
    await h.xdo(desktop.display, "key", "Tab", "Return");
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

/**
 * Makes `folder` refuse new files, root included (file modes do not stop root: a
 * read-only bind mount does). Gives the undoing function.
 */
function readOnlyFolder(folder) {
  if (process.getuid() !== 0) {
    chmodSync(folder, 0o555);
    return () => chmodSync(folder, 0o755);
  }
  const mount = (...args) => spawnSync("mount", args, { stdio: "ignore" }).status === 0;
  assert.ok(mount("--bind", folder, folder), "a bind mount (root without the right to mount?)");
  if (!mount("-o", "remount,ro,bind", folder)) {
    spawnSync("umount", [folder]);
    assert.fail("a read-only remount");
  }
  return () => spawnSync("umount", [folder]);
}

test("a folder that takes no snapshot is refused; a good one gets it; a second data folder on it, restarted after the first changed, leaves the newer snapshot alone, offers it and loads it", async () => {
  const machineA = h.makeXdg();
  const machineB = h.makeXdg();
  const folder = join(machineA.base, "Synced");
  mkdirSync(folder);
  const readOnly = join(machineA.base, "Read-only");
  mkdirSync(readOnly);
  const writable = readOnlyFolder(readOnly);
  const snapshotFile = join(folder, "tickwell-workspace.json");
  const a = await h.startDriver(desktop, machineA, { env: { HOSTNAME: "desk-a" } });
  let b = await h.startDriver(desktop, machineB, { env: { HOSTNAME: "laptop-b" } });
  try {
    await seed(a.driver, workspace("Garden", ["Plant beans"]));
    await seed(b.driver, workspace("Travel", ["Pack"]));

    await openData(a.driver);
    await click(a.driver, "Choose folder…");
    await choosePath("Choose a folder to keep the snapshot in", readOnly);
    await shows(a.driver, "That folder couldn't be used. Pick another one.");
    assert.deepEqual((await h.callBridge(a.driver, "get_sync_state")).value.folder, null);
    assert.deepEqual(readdirSync(readOnly), []);

    await click(a.driver, "Choose folder…");
    await choosePath("Choose a folder to keep the snapshot in", folder);
    await shows(a.driver, "Snapshot folder set. A copy of your workspace was saved there.");
    await shows(a.driver, "Up to date — snapshot saved");
    const snapshot = JSON.parse(readFileSync(snapshotFile, "utf8"));
    assert.equal(snapshot.device, "desk-a");
    assert.deepEqual(snapshot.projects.map((p) => p.name), ["Garden"]);

    // The second machine joins the folder (its own snapshot goes there), then the first one changes something.
    assert.deepEqual(await h.callBridge(b.driver, "set_sync_folder", { folder }), { ok: true, value: null });
    const joined = JSON.parse(readFileSync(snapshotFile, "utf8")).savedAt;
    await h.waitFor("a new second", () => Math.floor(Date.now() / 1000) > joined);
    await seed(a.driver, workspace("Garden", ["Plant beans", "Harvest"]));
    await h.waitFor("the first machine's snapshot", () => JSON.parse(readFileSync(snapshotFile, "utf8")).savedAt > joined);
    const newer = readFileSync(snapshotFile);

    // The second machine starts again and saves what it loaded, which is older than the snapshot.
    await b.quit();
    await h.waitFor("the second machine to end", () => !h.isAlive(b.appPid));
    b = await h.startDriver(desktop, machineB, { env: { HOSTNAME: "laptop-b" } });
    await shellShown(b.driver);
    await openData(b.driver);
    await shows(b.driver, "A newer snapshot is waiting from desk-a (");
    assert.deepEqual(readFileSync(snapshotFile), newer);
    await click(b.driver, "Load snapshot");
    await h.waitFor("the loaded workspace", async () => JSON.stringify(await projectNames(b.driver)) === '["Garden"]');
    const titles = await b.driver.executeScript("return [...document.querySelectorAll('.task-panel')].map((p) => p.innerText).join()");
    assert.match(titles, /Harvest/);
    await openData(b.driver);
    await shows(b.driver, "Up to date — snapshot saved");
    assert.deepEqual(readFileSync(snapshotFile), newer);
  } finally {
    await a.quit();
    await b.quit();
    writable();
    machineA.remove();
    machineB.remove();
  }
});

test("the hotkey: a recorded combination works from outside the window; one another program holds is refused and the old one stays", async () => {
  const xdg = h.makeXdg();
  const session = await h.startDriver(desktop, xdg);
  let holder;
  try {
    const { driver } = session;
    await shellShown(driver);
    const id = await h.mainWindowId(desktop, await h.appPid(desktop));
    const composerOpen = () => driver.executeScript("return !!document.querySelector('input[placeholder=\\'What needs to get done?\\']')");
    const record = async (...keys) => {
      await click(driver, "Change");
      const box = await driver.findElement(By.css(".shortcut-record"));
      assert.equal(await driver.executeScript("return document.activeElement === arguments[0]", box), true);
      await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys(...keys).keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    };
    const pressOutside = async (keys) => {
      await h.xdo(desktop.display, "windowactivate", "--sync", id);
      await h.xdo(desktop.display, "key", "--clearmodifiers", "alt+F4");
      await h.waitFor("the window to hide", async () => !(await h.isViewable(desktop, id)));
      await h.xdo(desktop.display, "key", keys);
      await h.waitFor("the hotkey to show the window", () => h.isViewable(desktop, id));
      await h.waitFor("quick capture", composerOpen);
      await driver.findElement(By.css("input[placeholder='What needs to get done?']")).sendKeys(Key.ESCAPE);
    };

    await openData(driver);
    await record("j");
    await shows(driver, "Ctrl+Alt+J");
    assert.deepEqual((await h.callBridge(driver, "get_quick_capture_shortcut")).value, { accelerator: "CommandOrControl+Alt+J", active: true });
    await click(driver, "Done");
    await pressOutside("ctrl+alt+j");

    // Another program holds Ctrl+Alt+H.
    holder = spawn(h.buildTool("tests/shell/tools/tickwell-hold-hotkey"), ["CommandOrControl+Alt+H"], {
      env: h.baseEnv({ DISPLAY: desktop.display }),
      stdio: ["ignore", "pipe", "inherit"],
    });
    await new Promise((resolve, reject) => {
      holder.stdout.on("data", (d) => String(d).includes("held") && resolve());
      holder.on("exit", (code) => reject(new Error(`holder exited ${code}`)));
    });
    await openData(driver);
    await record("h");
    await shows(driver, "That combination is already used by another app. Try a different one.");
    assert.ok(await driver.findElement(By.css(".shortcut-record")), "still recording");
    await driver.findElement(By.css(".shortcut-record")).sendKeys(Key.ESCAPE);
    await shows(driver, "Ctrl+Alt+J");
    assert.equal(await driver.executeScript("return !!document.getElementById('settings-title')"), true, "Escape ended only the recording");
    await click(driver, "Done");
    assert.deepEqual((await h.callBridge(driver, "get_quick_capture_shortcut")).value, { accelerator: "CommandOrControl+Alt+J", active: true });
    await pressOutside("ctrl+alt+j");
  } finally {
    holder?.kill("SIGTERM");
    await session.quit();
    xdg.remove();
  }
});

test("the support page's e-mail button hands the prefilled mail link to the system", async () => {
  const xdg = h.makeXdg();
  const recorder = h.installUrlRecorder(xdg);
  const session = await h.startDriver(desktop, xdg);
  try {
    const { driver } = session;
    await shellShown(driver);
    await driver.findElement(By.xpath("//div[@class='side-footer']/button[normalize-space()='Support']")).click();
    await shows(driver, "You're running Tickwell 0.8.0.");
    await click(driver, "Email support@example.com");
    const [link] = await h.waitFor("the mail link", () => recorder.opened().length > 0 && recorder.opened());
    assert.equal(
      link,
      "mailto:support@example.com?subject=Tickwell%20support%20request&body=Tickwell%20version%3A%200.8.0%0AOperating%20system%3A%0A%0AWhat%20happened%3A%0A%0ASteps%20to%20reproduce%3A%0A",
    );
  } finally {
    await session.quit();
    xdg.remove();
  }
});
