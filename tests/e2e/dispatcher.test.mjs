// The ten commands through the page bridge of the real app: real replies, the
// real database file, and the quick-capture hotkey pressed with xdotool.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop, xdg, driver;

const project = (id, name) => ({ id, name, description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" });
const task = (id, projectId, title, completedAt = null) => ({
  id,
  projectId,
  title,
  note: "",
  dueDate: "",
  priority: "medium",
  completed: completedAt !== null,
  createdAt: "2026-01-02T00:00:00.000Z",
  completedAt,
});
// In the form the native side writes back: every key present.
const workspace = {
  projects: [project("project-1", "Home"), project("project-2", "Wörk \"q\"")],
  tasks: [task("task-1", "project-1", "Water\tthe plants"), task("task-2", "project-2", "Send it 🚀", "2026-01-05T10:00:00.000Z")],
  notes: [{ id: "note-1", projectId: "project-1", title: "", body: "# Shopping\n- milk", createdAt: "2026-01-03T00:00:00.000Z", updatedAt: "2026-01-03T00:00:00.000Z" }],
};

const call = (cmd, args) => h.callBridge(driver, cmd, args);
const ok = (value) => ({ ok: true, value });
const sql = (query) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(xdg.dataDir, "tickwell.sqlite3"), query], { encoding: "utf8" });

// Counts "quick-capture" events in the page.
async function captures() {
  return driver.executeScript("return window.__e2eCaptures");
}
async function fires(keys) {
  const before = await captures();
  await h.xdo(desktop.display, "key", keys);
  try {
    await h.waitFor(`${keys} to fire`, async () => (await captures()) > before, { timeout: 3000 });
    return true;
  } catch {
    return false;
  }
}
async function staysQuiet(keys) {
  const before = await captures();
  await h.xdo(desktop.display, "key", keys);
  await h.sleep(400);
  return (await captures()) === before;
}

h.drivenForFile(async (started) => {
  ({ desktop, xdg, driver } = started);
  // The pages' own first load initializes the database; let their start settle before calling.
  await h.waitFor("the first load", () => existsSync(join(xdg.dataDir, "tickwell.sqlite3")) && sql("SELECT value FROM metadata WHERE key='initialized'").trim() !== "", { timeout: 30000 });
  await h.sleep(1000);
  await driver.executeAsyncScript(`
    const done = arguments[0];
    window.__e2eCaptures = 0;
    window.__TICKWELL__.listen("quick-capture", () => { window.__e2eCaptures += 1; }).then(() => done(), (e) => done(String(e)));`);
});

test("storage commands: real replies, and a save reads back the same", async () => {
  assert.deepEqual(await call("save_data", { data: workspace, extra: 1 }), ok(null));
  assert.deepEqual(await call("load_data", { initialData: { projects: [], tasks: [] } }), ok(workspace));
  assert.deepEqual(await call("backups_directory"), ok(join(xdg.dataDir, "backups")));

  const exported = join(xdg.base, "export.json");
  assert.deepEqual(await call("export_backup", { path: exported }), ok(null));
  assert.deepEqual(JSON.parse(readFileSync(exported, "utf8")), workspace);
  assert.deepEqual(await call("save_data", { data: [[], []] }), ok(null));
  assert.deepEqual(await call("import_backup", { path: exported }), ok(workspace));

  const folder = join(xdg.base, "sync");
  mkdirSync(folder);
  assert.deepEqual(await call("set_sync_folder", { folder }), ok(null));
  const state = await call("get_sync_state");
  assert.equal(state.value.folder, folder);
  assert.equal(typeof state.value.lastSeen, "number");
  assert.deepEqual(await call("load_sync_snapshot"), ok(workspace));
  assert.deepEqual(await call("set_sync_folder", {}), ok(null));
  assert.equal((await call("get_sync_state")).value.folder, null);
  assert.deepEqual(await call("load_sync_snapshot"), { ok: false, error: "Sync is not set up." });
});

test("refused saves leave the database as it was and reject with the bare text", async () => {
  assert.deepEqual(await call("save_data", { data: workspace }), ok(null));
  const dump = () => sql("SELECT id, project_id, title, position FROM tasks ORDER BY position; SELECT id FROM projects;");
  const before = dump();

  const orphan = structuredClone(workspace);
  orphan.tasks[1].projectId = "nowhere";
  const refused = await call("save_data", { data: orphan });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^Could not save task 'Send it 🚀': /);
  assert.deepEqual(await call("save_data", {}), {
    ok: false,
    error: "invalid args `data` for command `save_data`: command save_data missing required key data",
  });
  assert.deepEqual(await call("save_data", { data: null }), {
    ok: false,
    error: "invalid args `data` for command `save_data`: invalid type: null, expected struct AppData",
  });
  assert.equal(dump(), before);
});

test("quick-capture hotkey: default, off, refused changes, and the text as stored", async () => {
  assert.deepEqual(await call("get_quick_capture_shortcut"), ok({ accelerator: "CommandOrControl+Shift+K", active: true }));
  assert.ok(await fires("ctrl+shift+k"));

  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: null }), ok(null));
  assert.ok(await staysQuiet("ctrl+shift+k"));
  assert.equal(sql("SELECT '[' || value || ']' FROM metadata WHERE key='quick_capture_shortcut'").trim(), "[]");
  assert.deepEqual(await call("get_quick_capture_shortcut"), ok({ accelerator: null, active: false }));

  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: "CommandOrControl+Shift+K" }), ok(null));
  assert.ok(await fires("ctrl+shift+k"));
  // The one in force: accepted, still held.
  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: "CommandOrControl+Shift+K" }), ok(null));
  assert.ok(await fires("ctrl+shift+k"));

  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: "Ctrl+Shift+Nokey" }), { ok: false, error: "invalid_shortcut" });
  assert.ok(await fires("ctrl+shift+k"));
  // The window manager (another X client) holds Super+F2.
  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: "Super+F2" }), { ok: false, error: "shortcut_in_use" });
  assert.ok(await fires("ctrl+shift+k"));
  assert.equal(sql("SELECT value FROM metadata WHERE key='quick_capture_shortcut'").trim(), "CommandOrControl+Shift+K");

  assert.deepEqual(await call("set_quick_capture_shortcut", { accelerator: "ctrl + ALT + m" }), ok(null));
  assert.deepEqual(await call("get_quick_capture_shortcut"), ok({ accelerator: "ctrl + ALT + m", active: true }));
  assert.ok(await fires("ctrl+alt+m"));
  assert.ok(await staysQuiet("ctrl+shift+k"));
});
