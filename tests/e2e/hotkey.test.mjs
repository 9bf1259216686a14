// The quick-capture hotkey (Ctrl+Shift+K here): it brings the window back and the
// pages receive "quick-capture" once per press, never on release or key repeat.
// The settings dialog's recorder, fed real key presses: it records what was pressed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import * as h from "./harness.mjs";

let desktop;

h.desktopForFile((d) => (desktop = d));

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

/** The app with the settings dialog open and its hotkey recorder taking the presses. */
async function recorder() {
  const xdg = h.makeXdg();
  const session = await h.startDriver(desktop, xdg);
  const { driver } = session;
  const id = await h.mainWindowId(desktop, await h.appPid(desktop));
  await h.waitFor("the workspace", () => driver.executeScript("return !!document.querySelector('.app-shell')"));
  await driver.findElement(By.css(".side-footer .dot-anchor")).click();
  await h.waitFor("the hotkey", () => driver.executeScript("return document.querySelector('.shortcut-current')?.textContent === 'Ctrl+Shift+K'"));
  const shows = (text) =>
    h.waitFor(`"${text}"`, () => driver.executeScript("return document.querySelector('.settings-modal').innerText.includes(arguments[0])", text));
  const record = async (keys) => {
    if (!(await driver.executeScript("return !!document.querySelector('.shortcut-record')"))) {
      const change = await driver.findElement(By.xpath("//button[normalize-space()='Change']"));
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", change);
      await change.click();
    }
    await h.xdo(desktop.display, "windowactivate", "--sync", id);
    await h.waitFor("the recorder to have the focus", () =>
      driver.executeScript("return document.activeElement?.className === 'shortcut-record' && document.hasFocus()"),
    );
    await h.xdo(desktop.display, "key", keys);
  };
  const stored = () =>
    execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(xdg.dataDir, "tickwell.sqlite3"), "SELECT value FROM metadata WHERE key='quick_capture_shortcut'"], { encoding: "utf8" }).trim();
  return {
    driver, id, shows, record, stored,
    async quit() {
      await session.quit();
      xdg.remove();
    },
  };
}

test("recorder: Super counts as Meta, Shift alone with a letter is refused, keys the keyboard lacks are named so", async () => {
  const app = await recorder();
  try {
    // F20 is the microphone's mute key on this keymap; F19's key types nothing at all.
    for (const keycode of ["198", "197"]) {
      await app.record("shift+j");
      await app.shows("With only Shift, that key would stop typing in every other app. Add Ctrl or Alt.");
      await app.record(`ctrl+${keycode}`);
      await app.shows("That key isn't on this keyboard's layout. Try a different one.");
    }
    assert.equal(app.stored(), "", "nothing stored");

    await app.record("super+shift+j");
    await app.shows("Ctrl+Shift+J");
    assert.equal(app.stored(), "CommandOrControl+Shift+J");
    assert.deepEqual((await h.callBridge(app.driver, "get_quick_capture_shortcut")).value, { accelerator: "CommandOrControl+Shift+J", active: true });
  } finally {
    await app.quit();
  }
});

test("recorder on AZERTY: the key labelled A is recorded as A, and that key fires quick capture", async () => {
  const layout = (name) => execFileSync("setxkbmap", [name], { env: h.baseEnv({ DISPLAY: desktop.display }) });
  const app = await recorder();
  try {
    layout("fr");
    // Keycode 24 is the key labelled A on AZERTY (Q on QWERTY).
    await app.record("ctrl+shift+24");
    await app.shows("Ctrl+Shift+A");
    assert.equal(app.stored(), "CommandOrControl+Shift+A");
    await app.driver.executeAsyncScript(countListener);
    await hideWindow(app.id);
    await h.xdo(desktop.display, "key", "ctrl+shift+24");
    await h.waitFor("the hotkey to show the window", shownAndFocused(app.id));
    await h.waitFor("one event", async () => (await captures(app.driver)) === 1);
  } finally {
    layout("us");
    await app.quit();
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
