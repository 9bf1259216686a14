// Page timings on the real app with a generated workspace (default M, 10,000 tasks).
//
//   node bench/pages/measure.mjs [S|M|L] [runs]
//
// Besides the interactions: the longest frame from a tick-off until the save it
// causes is answered, and how long a trivial command (get_quick_capture_shortcut)
// sent right behind a save of the same workspace waits for its answer.
//
// Needs a build with automation (TICKWELL_BIN, default build/debug/src/lib/tickwell;
// a release build with -DTICKWELL_AUTOMATION=ON gives the honest figures) and
// gen_workspace (GEN_WORKSPACE, default next to the binary's build).
// Each figure is measured in the page with performance.now(), from just before
// the interaction until the frame after it has been drawn; medians of the runs.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import * as h from "../../tests/e2e/harness.mjs";

const size = process.argv[2] ?? "M";
const runs = Number(process.argv[3] ?? 7);
const gen = process.env.GEN_WORKSPACE ?? resolve(dirname(h.appBinary), "../../bench/gen_workspace");
if (!existsSync(gen)) throw new Error(`gen_workspace not found at ${gen}: set GEN_WORKSPACE`);
const workspace = JSON.parse(execFileSync(gen, [size], { maxBuffer: 1 << 30, encoding: "utf8" }));

// Page side: time an action until the next drawn frame.
const helpers = `
window.__bench = {
  frame() {
    return new Promise((resolve) => requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => resolve(performance.now());
      ch.port2.postMessage(0);
    }));
  },
  async time(action) {
    await this.frame();
    await this.frame();
    const t0 = performance.now();
    action();
    return (await this.frame()) - t0;
  },
  type(input, value) {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  },
  click(selector, index = 0) {
    const el = document.querySelectorAll(selector)[index];
    if (!el) throw new Error("no element " + selector + " #" + index);
    el.click();
  },
};`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} (${xs.map((x) => x.toFixed(0)).join(" ")})`;

const app = await h.startDriven({ width: 1400, height: 900 });
const { desktop, driver } = app;
await driver.manage().setTimeouts({ script: 180000 });
const results = {};
try {
  // The pages' own first load and save come first, or they would overwrite ours.
  await h.waitFor("the first load", () => driver.executeScript(`return performance.getEntriesByName("tickwell-ready").length > 0`), { timeout: 60000 });
  await h.sleep(1000);
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  if (!saved.ok) throw new Error(`save_data: ${saved.error}`);

  // Ready: from load_data's reply to the first frame of the workspace screen.
  const ready = [];
  for (let i = 0; i < Math.max(5, Math.min(runs, 7)); i++) {
    await driver.navigate().refresh();
    const ms = await h.waitFor(
      "the workspace screen",
      () =>
        driver.executeScript(`
          const a = performance.getEntriesByName("tickwell-loaded")[0];
          const b = performance.getEntriesByName("tickwell-ready")[0];
          return a && b ? b.startTime - a.startTime : null;`),
      { timeout: 60000 },
    );
    ready.push(ms);
  }
  const shown = await driver.executeScript("return document.querySelectorAll('.sidebar .project').length");
  if (shown !== workspace.projects.length) throw new Error(`the window shows ${shown} projects, not the workspace's ${workspace.projects.length}`);
  results["ready after load_data"] = ready;
  await driver.executeScript(helpers);
  // The pages save what they loaded once; with a large workspace that takes seconds.
  await h.waitFor("the save after the load", () => driver.executeScript(`return performance.getEntriesByName("tickwell-saved").length > 0`), { timeout: 120000 });
  await h.sleep(1500); // let background work after the load settle

  const time = (js) => driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.time(() => { ${js} }).then(done, (e) => done(String(e)));`);
  const series = async (name, steps) => {
    const xs = [];
    for (let i = 0; i < runs; i++) {
      const v = await time(steps[i % steps.length]);
      if (typeof v !== "number") throw new Error(`${name}: ${v}`);
      xs.push(v);
    }
    results[name] = xs;
  };

  for (const view of ["list", "board"]) {
    await driver.executeScript(`document.querySelector('.view-toggle button[title="${view === "list" ? "List view" : "Board view"}"]').click()`);
    await h.sleep(500);
    const S = "document.querySelector('.topbar .search input')";
    const words = ["m", "me", "mee", "meet", "mee", "me", "m", ""];
    await series(`${view}: search keystroke`, words.map((w) => `__bench.type(${S}, ${JSON.stringify(w)})`));
    await series(`${view}: status filter`, [1, 2, 0].map((i) => `__bench.click('.toolbar > div:first-child > button', ${i})`));
    // The menu is opened first; the choice is what is timed.
    results[`${view}: sort order`] = [];
    for (let i = 0; i < runs; i++) {
      await driver.executeScript("__bench.click('.sort-btn')");
      await h.sleep(50);
      results[`${view}: sort order`].push(await time(`__bench.click('.sort-menu button', ${[1, 2, 3, 0][i % 4]})`));
    }
    await series(`${view}: scope`, [`__bench.click('.sidebar .project', 3)`, `__bench.click('.sidebar .nav', 0)`]);
    await series(`${view}: tick off`, [`__bench.click('.task-panel article .check', 0)`]);
  }

  // Manual order, list view: real pointer moves over the rows; the longest frame while moving.
  await driver.executeScript(`document.querySelector('.view-toggle button[title="List view"]').click()`);
  await driver.executeScript("__bench.click('.sort-btn')");
  await h.sleep(100);
  await driver.executeScript("__bench.click('.sort-menu button', 3)");
  await h.sleep(500);
  const win = await h.windowGeometry(desktop, await h.mainWindowId(desktop, await h.appPid(desktop)));
  const longest = [];
  for (let run = 0; run < Math.min(runs, 5); run++) {
    const [from, to] = await driver.executeScript(`
      const rows = document.querySelectorAll('.task-panel article');
      const c = (el) => { const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; };
      return [c(rows[0]), c(rows[5])];`);
    await driver.executeScript(`
      window.__frames = []; let last = performance.now();
      const tick = (t) => { window.__frames.push(t - last); last = t; if (window.__frames.length < 100000) window.__raf = requestAnimationFrame(tick); };
      window.__raf = requestAnimationFrame(tick);`);
    const at = (p) => [String(Math.round(win.x + p[0])), String(Math.round(win.y + p[1]))];
    await h.xdo(desktop.display, "mousemove", ...at(from));
    await h.xdo(desktop.display, "mousedown", "1");
    for (let k = 1; k <= 30; k++) {
      const p = [from[0], from[1] + ((to[1] - from[1]) * k) / 30];
      await h.xdo(desktop.display, "mousemove", ...at(p));
      await h.sleep(16);
    }
    await h.xdo(desktop.display, "mouseup", "1");
    await h.sleep(300);
    const frames = await driver.executeScript("cancelAnimationFrame(window.__raf); return window.__frames.slice(2);");
    longest.push(Math.max(...frames));
  }
  results["manual drag: longest frame while moving"] = longest;

  // A tick-off and the save it causes: every frame from the click until the save's
  // answer (the pages' "tickwell-saved" mark) and one frame after.
  await driver.executeScript(`document.querySelector('.view-toggle button[title="List view"]').click()`);
  await h.sleep(500);
  const saveFrames = [];
  const saveTotals = [];
  for (let run = 0; run < Math.min(runs, 5); run++) {
    await h.sleep(size === "L" ? 3000 : 1000); // the save before has settled
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const frames = []; let last = performance.now(); let answered = null;
      const t0 = performance.now();
      const answeredAt = () => {
        const m = performance.getEntriesByName("tickwell-saved")[0];
        return m && m.startTime > t0 ? m.startTime : null;
      };
      const tick = (t) => {
        frames.push(t - last); last = t;
        if (answered === null) answered = answeredAt();
        if (answered !== null && t > answered) { done({ longest: Math.max(...frames), total: answered - t0 }); return; }
        if (t - t0 > 60000) { done("no save answered within 60 s"); return; }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      __bench.click('.task-panel article .check', 0);`);
    if (typeof r !== "object") throw new Error(`tick off and save: ${r}`);
    saveFrames.push(r.longest);
    saveTotals.push(r.total);
  }
  results["tick off + save: longest frame"] = saveFrames;
  results["tick off + save: click to answer"] = saveTotals;

  // A trivial command sent right behind a save of the workspace.
  await driver.executeScript("window.__benchData = JSON.parse(arguments[0]);", JSON.stringify(workspace));
  const behind = [];
  for (let run = 0; run < Math.min(runs, 5); run++) {
    await h.sleep(size === "L" ? 3000 : 1000);
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const T = window.__TICKWELL__;
      const save = T.invoke("save_data", { data: window.__benchData });
      const t0 = performance.now();
      T.invoke("get_quick_capture_shortcut").then(
        () => { const ms = performance.now() - t0; save.then(() => done(ms), (e) => done(String(e))); },
        (e) => done(String(e)));`);
    if (typeof r !== "number") throw new Error(`trivial command behind a save: ${r}`);
    behind.push(r);
  }
  results["trivial command behind a save"] = behind;
} finally {
  await app.stop();
}

console.log(`workspace ${size}: ${workspace.projects.length} projects, ${workspace.tasks.length} tasks; ${runs} runs`);
for (const [name, xs] of Object.entries(results)) console.log(`${name.padEnd(40)} ${fmt(xs)}`);
