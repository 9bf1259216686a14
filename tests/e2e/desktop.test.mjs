// The program as a background program: close hides, the tray brings it back or
// quits, a second launch only brings the first window forward, and the window's
// size and place survive a restart. The app runs as a user starts it (no driver).
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop, xdg;

h.desktopForFile((d) => (desktop = d));
before(() => {
  xdg = h.makeXdg();
});

// A test that fails part-way must not leave its app holding the single-instance
// lock: the next test's first launch would only hand over to it and exit.
const launched = [];
function launch() {
  const app = h.launchApp(desktop, xdg);
  launched.push(app);
  return app;
}
afterEach(async () => {
  const left = launched.splice(0).filter((app) => app.child.exitCode === null && app.child.signalCode === null);
  for (const app of left) app.child.kill("SIGKILL");
  await Promise.all(left.map((app) => app.exited));
  // Their windows and tray icons go with their X connection; the next test starts on a bare desktop.
  if (left.length > 0) {
    // A search that finds nothing exits 1 with nothing on stderr.
    const found = () => h.xdo(desktop.display, "search", "--name", "^Tickwell$").catch((e) => (e.stderr ? "?" : ""));
    await h.waitFor("the killed apps' windows to go", async () => (await found()).trim() === "", { timeout: 5000 }).catch(() => {});
  }
});

after(() => xdg?.remove());

async function startApp() {
  const app = launch();
  const id = await h.waitFor("the main window", async () => {
    const found = await h.mainWindowId(desktop, app.child.pid);
    return found && (await h.isViewable(desktop, found)) ? found : "";
  });
  await h.waitFor("the tray icon", () => h.trayIconCentre(desktop));
  return { ...app, id };
}

async function closeWindow(id) {
  await h.xdo(desktop.display, "windowactivate", "--sync", id);
  await h.xdo(desktop.display, "key", "--clearmodifiers", "alt+F4");
  await h.waitFor("the window to hide", async () => !(await h.isViewable(desktop, id)));
}

async function clickTray(button) {
  // Looked up afresh each time: a search that meets a window going away finds nothing.
  const { x, y } = await h.waitFor("the tray icon", () => h.trayIconCentre(desktop));
  // No --sync: it waits for a motion that never comes when the pointer is already there.
  await h.xdo(desktop.display, "mousemove", String(x), String(y), "click", String(button));
}

const shownAndFocused = (id) => async () => (await h.isViewable(desktop, id)) && (await h.activeWindow(desktop)) === id;

/** Opens the tray menu with a right click and picks its n-th item by keyboard. */
async function pickTrayItem(app, n) {
  const visible = () => h.xdo(desktop.display, "search", "--onlyvisible", "--pid", String(app.child.pid), "--name", "");
  const wasShown = await h.isViewable(desktop, app.id);
  const before = (await visible()).trim();
  await clickTray(3);
  await h.waitFor("the tray menu", async () => (await visible()).trim() !== before);
  assert.equal(await h.isViewable(desktop, app.id), wasShown, "the menu leaves the window as it was");
  await h.xdo(desktop.display, "key", ...Array(n).fill("Down"), "Return");
}

test("close hides; tray click and its first item show; its second item quits with 0 while hidden", async () => {
  const app = await startApp();
  await closeWindow(app.id);
  assert.equal(app.child.exitCode, null, "the process keeps running");

  await clickTray(1);
  await h.waitFor("the tray click to show the window", shownAndFocused(app.id));

  await h.xdo(desktop.display, "windowminimize", "--sync", app.id);
  await clickTray(1);
  await h.waitFor("the tray click to restore the minimized window", shownAndFocused(app.id));

  await closeWindow(app.id);
  await pickTrayItem(app, 1);
  await h.waitFor('"Open Tickwell" to show the window', shownAndFocused(app.id));

  await closeWindow(app.id);
  await pickTrayItem(app, 2);
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  assert.equal(h.ownOutput(app.output()), "", "nothing printed");
});

// The previous test quit while the window was hidden.
test("a window hidden at quit starts hidden; the tray and a second launch bring it back", async () => {
  // Until the window is first shown it has no X window, and the search finds only the tray icon.
  const mainWindow = async (app) => {
    const id = await h.mainWindowId(desktop, app.child.pid);
    return id && (await h.windowGeometry(desktop, id)).width > 100 ? id : "";
  };
  const shownWindow = async (app) => {
    const id = await mainWindow(app);
    return id && (await h.isViewable(desktop, id)) && (await h.activeWindow(desktop)) === id ? id : "";
  };
  const startHidden = async () => {
    const app = launch();
    await h.waitFor("the tray icon", () => h.trayIconCentre(desktop));
    // Long enough for a window that was going to be shown to be mapped.
    await new Promise((r) => setTimeout(r, 1500));
    const id = await mainWindow(app);
    assert.ok(!id || !(await h.isViewable(desktop, id)), "the window starts hidden");
    return app;
  };

  const byTray = await startHidden();
  await clickTray(1);
  const id = await h.waitFor("the tray click to show the window", () => shownWindow(byTray));
  await closeWindow(id);
  await pickTrayItem({ ...byTray, id }, 2);
  assert.equal((await byTray.exited).code, 0);

  const bySecondLaunch = await startHidden();
  const second = launch();
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const shown = await h.waitFor("a second launch to show the window", () => shownWindow(bySecondLaunch));
  // Quit while shown, so the next start shows its window again.
  await pickTrayItem({ ...bySecondLaunch, id: shown }, 2);
  assert.equal((await bySecondLaunch.exited).code, 0);
  assert.equal(h.ownOutput(bySecondLaunch.output()), "", "nothing printed");
});

// How fast a second launch ends is measured by bench/startup, not here.
test("a second launch exits 0 and brings the first window forward; five at once leave one", async () => {
  const first = await startApp();
  await closeWindow(first.id);

  const second = launch();
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  await h.waitFor("the first window to come forward", shownAndFocused(first.id));

  const five = Array.from({ length: 5 }, () => launch());
  const codes = await Promise.all(five.map((a) => a.exited));
  assert.deepEqual(codes.map((c) => c.code), [0, 0, 0, 0, 0]);
  assert.equal(first.child.exitCode, null, "the first keeps running");
  assert.equal((await h.xdo(desktop.display, "search", "--name", "^Tickwell$", "getwindowpid", "%@")).trim().split("\n").filter((p) => p !== String(first.child.pid)).length, 0);

  await pickTrayItem(first, 2);
  assert.equal((await first.exited).code, 0);
});

test("size and position are restored on the next start", async () => {
  const app = await startApp();
  // No --sync: it waits for a change forever when the window is already there.
  await h.xdo(desktop.display, "windowsize", app.id, "1000", "700");
  await h.waitFor("the new size", async () => (await h.windowGeometry(desktop, app.id)).width === 1000);
  await h.xdo(desktop.display, "windowmove", app.id, "120", "90");
  // The client area sits inside the frame's border and title bar.
  await h.waitFor("the new place", async () => {
    const { x, y } = await h.windowGeometry(desktop, app.id);
    return x >= 120 && x < 170 && y >= 90 && y < 160;
  });
  const placed = await h.windowGeometry(desktop, app.id);
  await pickTrayItem(app, 2);
  assert.equal((await app.exited).code, 0);

  const again = await startApp();
  const restored = await h.windowGeometry(desktop, again.id);
  assert.deepEqual(restored, placed);
  await pickTrayItem(again, 2);
  assert.equal((await again.exited).code, 0);
});
