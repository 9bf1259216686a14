// The ways the program ends keep what the user changed: SIGTERM, SIGINT and SIGHUP
// are a quit like the tray's, the pages handing over first; a save that fails is
// tried again until it lands, and a quit while it still fails asks first.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";
import * as e from "./ending.mjs";

let desktop, small;

h.desktopForFile((d) => (desktop = d));
before(() => {
  small = e.seeded("S");
});
after(() => small?.remove());

// Three apps at once, each with its own data: every signal needs a start of its own.
describe("signals", { concurrency: true }, () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    test(`${signal} during a save: the save and the change queued behind it are stored, exit code 0`, async () => {
      const xdg = h.makeXdg();
      small.into(xdg);
      const app = await e.launchDriven(desktop, xdg);
      try {
        await h.waitFor("the start-up save", () => e.startupSaved(app.driver), { timeout: 60000 });
        const first = await e.tickOpenTask(app.driver);
        await h.waitFor("its save under way", () => e.writeLocked(xdg), { interval: 0, timeout: 30000 });
        const second = await e.tickOpenTask(app.driver);
        app.child.kill(signal);
        assert.deepEqual(await app.exited, { code: 0, signal: null });
        assert.equal(e.completed(xdg, [first, second]), "11");
      } finally {
        app.detach();
        app.kill();
        xdg.remove();
      }
    });
  }

  test("a page that no longer answers holds the end up for a bounded time only", async () => {
    const xdg = h.makeXdg();
    const app = await e.launchDriven(desktop, xdg);
    try {
      await h.waitFor("the start-up save", () => e.startupSaved(app.driver), { timeout: 60000 });
      // Later than the driver's own return from this script, which the loop would hold up.
      await app.driver.executeScript(`setTimeout(() => { for (;;) {} }, 200)`);
      await h.sleep(1000);
      const asked = Date.now();
      app.child.kill("SIGTERM");
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.ok(Date.now() - asked < 30000, `ended after ${Date.now() - asked} ms`);
    } finally {
      app.detach();
      app.kill();
      xdg.remove();
    }
  });
});

test("a save refused while another program holds the database lands by itself once it is free; a quit meanwhile asks, and the default keeps the app", async () => {
  const xdg = h.makeXdg();
  const app = await e.launchDriven(desktop, xdg);
  const { driver } = app;
  const banner = () => driver.executeScript(`return document.querySelector(".storage-warning")?.textContent ?? null`);
  let lock;
  try {
    await h.waitFor("the start-up save", () => e.startupSaved(driver), { timeout: 60000 });
    lock = e.holdWriteLock(xdg);
    await h.waitFor("the other program's lock", lock.held);
    const lockedAt = Date.now();
    const id = await e.tickOpenTask(driver);
    assert.match(
      await h.waitFor("the banner", banner, { timeout: 20000 }),
      /^Changes are not saved: Could not .+: database is locked\. Tickwell keeps trying\.$/,
    );

    const quit = await e.trayQuitReady(desktop, app.child.pid);
    await quit.choose();
    const question = await h.waitFor("the question", async () =>
      (await h.xdo(desktop.display, "search", "--onlyvisible", "--name", "^Quit Tickwell\\?$").catch(() => "")).trim().split("\n")[0],
      { timeout: 30000 },
    );
    await h.xdo(desktop.display, "windowactivate", "--sync", question);
    await h.waitFor("the question to take the focus", async () => (await h.activeWindow(desktop)) === question);
    await h.xdo(desktop.display, "key", "Return");
    await h.waitFor("the question gone", async () =>
      (await h.xdo(desktop.display, "search", "--onlyvisible", "--name", "^Quit Tickwell\\?$").catch(() => "")).trim() === "",
    );
    await h.sleep(500);
    assert.equal(app.child.exitCode, null, "Don't Quit keeps the app");
    assert.ok(await banner());
    assert.equal(e.completed(xdg, [id]), "0");

    // Held for 10 s in all; then the change lands with no further action.
    await h.sleep(Math.max(0, 10000 - (Date.now() - lockedAt)));
    await lock.release();
    await h.waitFor("the change stored", () => e.completed(xdg, [id]) === "1", { timeout: 40000 });
    await h.waitFor("the banner gone", async () => (await banner()) === null);

    // Everything stored: the quit asks nothing.
    await (await e.trayQuitReady(desktop, app.child.pid)).choose();
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await lock?.release();
    app.detach();
    app.kill();
    xdg.remove();
  }
});
