// Native dialogs answer asynchronously: the pages keep working while one is open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { mkdirSync } from "node:fs";
import * as h from "./harness.mjs";

let desktop, xdg, driver;

h.drivenForFile((started) => ({ desktop, xdg, driver } = started));

/** Starts a call without waiting for it; `result()` reads its outcome once there. */
async function startCall(name, args) {
  const key = `call${Math.random().toString(36).slice(2)}`;
  await driver.executeScript(
    `window[arguments[0]] = null;
     window.__TICKWELL__.invoke(arguments[1], arguments[2]).then(
       (value) => (window[arguments[0]] = { ok: true, value }),
       (error) => (window[arguments[0]] = { ok: false, error }));`,
    key,
    name,
    args,
  );
  return { result: () => driver.executeScript(`return window[arguments[0]]`, key) };
}

async function dialogWindow(title) {
  return h.waitFor(`the dialog "${title}"`, async () => (await h.xdo(desktop.display, "search", "--onlyvisible", "--name", `^${title}$`)).trim().split("\n")[0]);
}

async function answer(title, ...keys) {
  const id = await dialogWindow(title);
  await h.xdo(desktop.display, "windowactivate", "--sync", id);
  await h.waitFor("the dialog to take the focus", async () => (await h.activeWindow(desktop)) === id);
  await h.xdo(desktop.display, "key", ...keys);
}

test("message dialog: the pressed button's label, the safe one by default, and the event loop keeps serving calls", async () => {
  const buttons = { OkCancelCustom: ["Replace & import", "Cancel"] };
  const args = { message: "Importing replaces your current projects.", title: "Replace your workspace?", kind: "warning", buttons };
  const first = await startCall("plugin:dialog|message", args);
  await dialogWindow("Replace your workspace\\?");
  assert.deepEqual(await h.callBridge(driver, "plugin:app|version"), { ok: true, value: "0.8.0" });
  assert.equal(await first.result(), null, "no answer before the user chose");
  // Focus starts on the default, "Cancel"; Tab moves to the accepting button.
  await answer("Replace your workspace\\?", "Tab", "Return");
  assert.deepEqual(await h.waitFor("the answer", first.result), { ok: true, value: "Replace & import" });

  for (const key of ["Return", "Escape"]) {
    const next = await startCall("plugin:dialog|message", args);
    await answer("Replace your workspace\\?", key);
    assert.deepEqual(await h.waitFor("the answer", next.result), { ok: true, value: "Cancel" }, key);
  }
});

test("save dialog gives the chosen path; a cancelled open dialog gives null", async () => {
  const folder = join(xdg.base, "exports");
  mkdirSync(folder);
  const path = join(folder, "tickwell-export-2026-12-16.json");
  const save = await startCall("plugin:dialog|save", {
    options: { title: "Export workspace", defaultPath: path, filters: [{ name: "JSON", extensions: ["json"] }] },
  });
  await answer("Export workspace", "Return");
  assert.deepEqual(await h.waitFor("the chosen path", save.result), { ok: true, value: path });

  const open = await startCall("plugin:dialog|open", { options: { title: "Import workspace", multiple: false, directory: false } });
  await answer("Import workspace", "Escape");
  assert.deepEqual(await h.waitFor("the answer", open.result), { ok: true, value: null });
});
