// With 100,000 tasks, during the pages' long save after their load: the hotkey is
// changed while the window keeps answering, and a change made behind that save is
// followed at once by "Quit Tickwell". One start serves both, since each start
// costs a long load and save.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";
import * as e from "./ending.mjs";

let desktop, large;

h.desktopForFile((d) => (desktop = d));
before(() => {
  large = e.seeded("L");
});
after(() => large?.remove());

test("100,000 tasks: a hotkey change during a save keeps the window answering and is stored after it; a change queued behind the save and Quit Tickwell right after it are both kept, exit code 0", async (t) => {
  const xdg = h.makeXdg();
  large.into(xdg);
  const app = await e.launchDriven(desktop, xdg);
  const { driver } = app;
  try {
    await h.waitFor("the start-up save under way", () => e.writeLocked(xdg), { interval: 0, timeout: 180000 });
    assert.equal(await e.startupSaved(driver), false);

    // A trivial command, timed from the page, again and again until the change is answered.
    await driver.executeScript(`
      const T = window.__TICKWELL__;
      const w = (window.__e2e = { waits: [], set: null });
      (async () => {
        while (!w.set) {
          const t = performance.now();
          await T.invoke("get_quick_capture_shortcut");
          w.waits.push(performance.now() - t);
          await new Promise((r) => setTimeout(r, 20));
        }
      })();
      T.invoke("set_quick_capture_shortcut", { accelerator: "CommandOrControl+Alt+J" }).then(
        () => (w.set = { ok: true, at: performance.now() }),
        (error) => (w.set = { ok: false, error: String(error) }),
      );`);

    // The change waits behind the running save; the quit follows before the pages could send it.
    const quit = await e.trayQuitReady(desktop, app.child.pid);
    const id = await e.tickOpenTask(driver);
    await quit.choose();
    // The setting waits behind the save, which still holds the database.
    const setting = () => e.sql(xdg, "SELECT value FROM metadata WHERE key = 'quick_capture_shortcut'");
    assert.equal(setting(), "");
    assert.ok(await e.writeLocked(xdg), "the save was still under way at the quit");

    // The pages live on while they hand over.
    const seen = await h.waitFor("the hotkey change answered", () => driver.executeScript(`return window.__e2e.set && window.__e2e`), {
      timeout: 180000,
    });
    assert.equal(seen.set.ok, true, seen.set.error);
    assert.ok(seen.waits.length >= 10, `answered ${seen.waits.length} times`);
    // A window held by the write waits out the database's 5 s busy timeout. The page
    // times each answer on its own thread, which the shared machine also delays now
    // and then: the typical answer is the window's, the slowest only far from 5 s.
    const waits = [...seen.waits].sort((a, b) => a - b);
    const median = waits[Math.floor(waits.length / 2)];
    t.diagnostic(`get_quick_capture_shortcut during the save: ${waits.length} answers, median ${median.toFixed(1)} ms, ` +
      `99th ${waits[Math.floor(waits.length * 0.99)].toFixed(0)} ms, slowest ${waits.at(-1).toFixed(0)} ms`);
    assert.ok(median < 100, `typical answer ${median.toFixed(0)} ms`);
    assert.ok(waits.at(-1) < 4000, `slowest answer ${waits.at(-1).toFixed(0)} ms`);
    assert.equal(setting(), "CommandOrControl+Alt+J");

    assert.deepEqual(await app.exited, { code: 0, signal: null });
    assert.equal(e.completed(xdg, [id]), "1");
  } finally {
    app.detach();
    app.kill();
    xdg.remove();
  }
});
