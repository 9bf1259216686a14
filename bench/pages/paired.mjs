// Paired A/B: two apps (A and B binaries) side by side, each interaction timed
// in A then B, the order alternated, so a busy machine slows both alike.
//
//   GEN_WORKSPACE=<gen_workspace> [SIZE=S|M|L] node bench/pages/paired.mjs <binA> <binB> [reps] [only]
//
// `only` is a comma-separated list of rows to time (e.g. "list: scope"); the
// steps before each row are still played, untimed, so every row starts from
// the state measure.mjs leaves it in. PRELUDE_RUNS (default 5) is how many
// steps of each earlier series are played: measure.mjs's run count.
// BLOCK=n times n steps of a row back to back in one app before the other.
// The harness finds selenium-webdriver through tests/e2e/node_modules, the link
// tests/e2e/run makes.
import { execFileSync, spawn } from "node:child_process";
import { Builder } from "../../web/node_modules/selenium-webdriver/index.js";
import * as h from "../../tests/e2e/harness.mjs";
const [binA, binB] = process.argv.slice(2, 4);
const reps = Number(process.argv[4] ?? 15);
const only = process.argv[5] ? new Set(process.argv[5].split(",").map((s) => s.trim())) : null;
const preludeRuns = Number(process.env.PRELUDE_RUNS ?? 5);
const workspace = JSON.parse(execFileSync(process.env.GEN_WORKSPACE, [process.env.SIZE ?? "M"], { maxBuffer: 1 << 30, encoding: "utf8" }));
const helpers = `
window.__bench = {
  frame() { return new Promise((resolve) => requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => resolve(performance.now()); ch.port2.postMessage(0); })); },
  async time(action) { await this.frame(); await this.frame(); const t0 = performance.now(); action(); return (await this.frame()) - t0; },
  type(input, value) { const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(input, value); input.dispatchEvent(new Event("input", { bubbles: true })); },
  click(selector, index = 0) { const el = document.querySelectorAll(selector)[index]; if (!el) throw new Error("no element " + selector + " #" + index); el.click(); },
};`;
const procs = [];
async function start(bin) {
  const desktop = await h.startDesktop({ width: 1400, height: 900 });
  const xdg = h.makeXdg();
  const port = await h.freePort();
  const drv = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env: h.appEnv(desktop, xdg, {}), stdio: "ignore" });
  procs.push(drv);
  await h.waitFor("driver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: "tickwell", "webkitgtk:browserOptions": { binary: bin, args: ["--automation"] } }).build();
  await driver.manage().setTimeouts({ script: 180000 });
  await h.waitFor("bridge", () => driver.executeScript("return !!window.__TICKWELL__ && document.readyState === 'complete'"));
  await h.waitFor("the first load", () => driver.executeScript(`return performance.getEntriesByName("tickwell-ready").length > 0`), { timeout: 60000 });
  await h.sleep(1000);
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  if (!saved.ok) throw new Error(saved.error);
  await driver.navigate().refresh();
  await h.waitFor("ready", () => driver.executeScript(`return performance.getEntriesByName("tickwell-ready").length > 0 && document.querySelectorAll('.sidebar .project').length === ${workspace.projects.length}`), { timeout: 60000 });
  await driver.executeScript(helpers);
  // Builds that mark their saves: wait for the first; older builds do not mark them.
  await h.waitFor("saved", () => driver.executeScript(`return performance.getEntriesByName("tickwell-saved").length > 0`), { timeout: 10000 }).catch(() => h.sleep(3000));
  return { desktop, xdg, driver };
}
const A = await start(binA);
const B = await start(binB);
await h.sleep(1500);
const time = (s, js) => s.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.time(() => { ${js} }).then(done, (e) => done(String(e)));`);
const med = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const out = {};
const record = (name, a, b) => { (out[name] ??= { a: [], b: [] }); out[name].a.push(a); out[name].b.push(b); };
try {
  // Rows after the last timed one are not played.
  const views = only && ![...only].some((n) => n.startsWith("board:")) ? ["list"] : ["list", "board"];
  for (const view of views) {
    for (const s of [A, B]) await s.driver.executeScript(`document.querySelector('.view-toggle button[title="${view === "list" ? "List view" : "Board view"}"]').click()`);
    await h.sleep(500);
    const S = "document.querySelector('.topbar .search input')";
    const timed = (name) => !only || only.has(`${view}: ${name}`);
    const play = async (steps) => {
      for (let i = 0; i < preludeRuns; i++) for (const s of [A, B]) { await s.driver.executeScript(steps[i % steps.length]); await h.sleep(100); }
    };
    const series = async (name, steps) => {
      if (!timed(name)) return play(steps);
      // BLOCK=n times n steps back to back in one app before the other, as
      // measure.mjs does (work left over from one step lands in the next).
      const block = Number(process.env.BLOCK ?? 1);
      for (let i = 0; i < reps; i += block) {
        const n = Math.min(block, reps - i);
        const run = async (s) => { const xs = []; for (let k = 0; k < n; k++) xs.push(await time(s, steps[(i + k) % steps.length])); return xs; };
        let a, b;
        if ((i / block) % 2 === 0) { a = await run(A); await h.sleep(150); b = await run(B); }
        else { b = await run(B); await h.sleep(150); a = await run(A); }
        await h.sleep(150);
        for (let k = 0; k < n; k++) {
          if (typeof a[k] !== "number" || typeof b[k] !== "number") throw new Error(`${name}: ${a[k]} ${b[k]}`);
          record(`${view}: ${name}`, a[k], b[k]);
          if (name === "scope") record(`${view}: scope, ${(i + k) % 2 ? "to All" : "to a project"}`, a[k], b[k]);
        }
      }
    };
    await series("search keystroke", ["m", "me", "mee", "meet", "mee", "me", "m", ""].map((w) => `__bench.type(${S}, ${JSON.stringify(w)})`));
    await series("status filter", [1, 2, 0].map((i) => `__bench.click('.toolbar > div:first-child > button', ${i})`));
    const sortRuns = timed("sort order") ? reps : preludeRuns;
    for (let i = 0; i < sortRuns; i++) {
      const r = new Map();
      for (const s of i % 2 === 0 ? [A, B] : [B, A]) { await s.driver.executeScript("__bench.click('.sort-btn')"); await h.sleep(50); r.set(s, await time(s, `__bench.click('.sort-menu button', ${[1, 2, 3, 0][i % 4]})`)); await h.sleep(150); }
      if (timed("sort order")) record(`${view}: sort order`, r.get(A), r.get(B));
    }
    await series("scope", [`__bench.click('.sidebar .project', 3)`, `__bench.click('.sidebar .nav', 0)`]);
    if (views.length > 1 || timed("tick off")) await series("tick off", [`__bench.click('.task-panel article .check', 0)`]);
  }
} finally {
  for (const s of [A, B]) { try { await s.driver.quit(); } catch {} s.desktop.stop(); s.xdg.remove(); }
  for (const p of procs) try { p.kill("SIGKILL"); } catch {}
}
console.log(`paired A=${binA} B=${binB}, workspace ${process.env.SIZE ?? "M"}, ${reps} pairs each`);
for (const [name, { a, b }] of Object.entries(out)) {
  const ratios = a.map((x, i) => b[i] / Math.max(x, 1));
  console.log(`${name.padEnd(26)} A ${med(a).toFixed(1).padStart(6)}  B ${med(b).toFixed(1).padStart(6)}  B/A ${(med(b) / med(a)).toFixed(2)}  paired ratio median ${med(ratios).toFixed(2)}  | A ${a.map((x) => x.toFixed(0)).join(" ")} | B ${b.map((x) => x.toFixed(0)).join(" ")}`);
}
