// The quick-capture hotkey (Ctrl+Shift+K here): it brings the window back and the
// pages receive "quick-capture" once per press, never on release or key repeat.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop;

before(async () => {
  desktop = await h.startDesktop();
});

after(() => {
  h.stopAll();
  desktop?.stop();
});

const countListener = `
  const done = arguments[0];
  window.__captures = 0;
  window.__TICKWELL__.listen("quick-capture", (e) => { if (e.payload === null) window.__captures++; }).then(() => done(true));`;
const captures = (driver) => driver.executeScript("return window.__captures");

async function hideWindow(id) {
  await h.xdo(desktop.display, "windowactivate", "--sync", id);
  await h.xdo(desktop.display, "key", "--clearmodifiers", "alt+F4");
  await h.waitFor("the window to hide", async () => !(await h.isViewable(desktop, id)));
}
const shownAndFocused = (id) => async () => (await h.isViewable(desktop, id)) && (await h.activeWindow(desktop)) === id;

test("press shows the hidden or minimized window and sends one event; release and holding send none", async () => {
  const xdg = h.makeXdg();
  const session = await h.startDriver(desktop, xdg);
  try {
    const { driver } = session;
    await driver.executeAsyncScript(countListener);
    const id = await h.mainWindowId(desktop, await h.appPid(desktop));

    await hideWindow(id);
    await h.xdo(desktop.display, "key", "ctrl+shift+k");
    await h.waitFor("the hotkey to show the window", shownAndFocused(id));
    await h.waitFor("one event", async () => (await captures(driver)) === 1);

    await h.xdo(desktop.display, "windowminimize", "--sync", id);
    await h.xdo(desktop.display, "key", "ctrl+shift+k");
    await h.waitFor("the hotkey to restore the window", shownAndFocused(id));
    await h.waitFor("a second event", async () => (await captures(driver)) === 2);

    // Held well past the key-repeat delay, then released: one more event only.
    await h.xdo(desktop.display, "keydown", "ctrl+shift+k");
    await h.sleep(1200);
    await h.xdo(desktop.display, "keyup", "k");
    await h.xdo(desktop.display, "keyup", "ctrl+shift");
    await h.sleep(300);
    assert.equal(await captures(driver), 3);
  } finally {
    await session.quit();
    xdg.remove();
  }
});

test("a stored empty accelerator registers nothing", async () => {
  const xdg = h.makeXdg();
  // The first start creates the database; the setting is then switched off on disk.
  let session = await h.startDriver(desktop, xdg);
  await session.quit();
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(xdg.dataDir, "tickwell.sqlite3"), "INSERT OR REPLACE INTO metadata (key, value) VALUES ('quick_capture_shortcut', '')"]);
  session = await h.startDriver(desktop, xdg);
  try {
    const { driver } = session;
    await driver.executeAsyncScript(countListener);
    const id = await h.mainWindowId(desktop, await h.appPid(desktop));
    await hideWindow(id);
    await h.xdo(desktop.display, "key", "ctrl+shift+k");
    await h.sleep(500);
    assert.equal(await captures(driver), 0);
    assert.equal(await h.isViewable(desktop, id), false);
  } finally {
    await session.quit();
    xdg.remove();
  }
});

test("a combination held by another program: the start succeeds without a hotkey and without a message", async () => {
  const xdg = h.makeXdg();
  const holder = spawn(h.buildTool("tests/shell/tools/tickwell-hold-hotkey"), ["CommandOrControl+Shift+K"], {
    env: h.baseEnv({ DISPLAY: desktop.display }),
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    await new Promise((resolve, reject) => {
      holder.stdout.on("data", (d) => String(d).includes("held") && resolve());
      holder.on("exit", (code) => reject(new Error(`holder exited ${code}`)));
    });
    const app = h.launchApp(desktop, xdg);
    const id = await h.waitFor("the main window", async () => {
      const found = await h.mainWindowId(desktop, app.child.pid);
      return found && (await h.isViewable(desktop, found)) ? found : "";
    });
    await h.waitFor("the tray icon", () => h.trayIconCentre(desktop));
    await hideWindow(id);
    await h.xdo(desktop.display, "key", "ctrl+shift+k");
    await h.sleep(500);
    assert.equal(await h.isViewable(desktop, id), false, "the other program has the combination");
    assert.equal(app.child.exitCode, null);
    assert.equal(h.ownOutput(app.output()), "");
    app.child.kill("SIGTERM");
    await app.exited;
  } finally {
    holder.kill("SIGTERM");
    xdg.remove();
  }
});

test("a change whose setting cannot be stored leaves the old combination grabbed and reported active", async () => {
  const xdg = h.makeXdg();
  const session = await h.startDriver(desktop, xdg);
  try {
    const { driver } = session;
    await driver.executeAsyncScript(countListener);
    // The database refuses the write; everything else in it works.
    execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(xdg.dataDir, "tickwell.sqlite3"),
      "CREATE TRIGGER refuse BEFORE INSERT ON metadata WHEN NEW.key = 'quick_capture_shortcut' BEGIN SELECT RAISE(ABORT, 'refused for the test'); END"]);
    for (const accelerator of ["CommandOrControl+Alt+U", null]) {
      assert.deepEqual(await h.callBridge(driver, "set_quick_capture_shortcut", { accelerator }), {
        ok: false,
        error: "Could not save a setting: refused for the test",
      });
      assert.deepEqual((await h.callBridge(driver, "get_quick_capture_shortcut")).value, {
        accelerator: "CommandOrControl+Shift+K",
        active: true,
      });
    }
    await h.xdo(desktop.display, "key", "ctrl+alt+u");
    await h.xdo(desktop.display, "key", "ctrl+shift+k");
    await h.waitFor("the old combination's event", async () => (await captures(driver)) === 1);
    await h.sleep(300);
    assert.equal(await captures(driver), 1, "the refused combination sends nothing");
  } finally {
    await session.quit();
    xdg.remove();
  }
});
