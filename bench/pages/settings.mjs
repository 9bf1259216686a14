// Opening the "Data & updates" dialog with a generated workspace loaded (default M,
// 10,000 tasks): from the click on "Data" to the first frame drawn with the dialog.
//
//   node bench/pages/settings.mjs [S|M|L] [runs]
//
// Needs a build with automation (TICKWELL_BIN; a release build configured with
// -DTICKWELL_AUTOMATION=ON -DTICKWELL_TESTS=OFF gives the honest figures) and
// gen_workspace (GEN_WORKSPACE, default next to the binary's build). Prints the median.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import * as h from "../../tests/e2e/harness.mjs";

const size = process.argv[2] ?? "M";
const runs = Number(process.argv[3] ?? 15);
const gen = process.env.GEN_WORKSPACE ?? resolve(dirname(h.appBinary), "../../bench/gen_workspace");
if (!existsSync(gen)) throw new Error(`gen_workspace not found at ${gen}: set GEN_WORKSPACE`);
const workspace = JSON.parse(execFileSync(gen, [size], { maxBuffer: 1 << 30, encoding: "utf8" }));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const app = await h.startDriven({ width: 1400, height: 900 });
const { driver } = app;
try {
  await h.waitFor("the workspace", () => driver.executeScript("return !!document.querySelector('.app-shell')"), { timeout: 60000 });
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  if (!saved.ok) throw new Error(`save_data: ${saved.error}`);
  await driver.navigate().refresh();
  await h.waitFor("the loaded workspace", () => driver.executeScript("return performance.getEntriesByName('tickwell-ready').length > 0"), {
    timeout: 60000,
  });
  await h.sleep(1500); // let background work after the load settle

  // Beside it, alternating, the project dialog: the same backdrop over the same workspace.
  const open = (selector, title) => `
    const done = arguments[arguments.length - 1];
    const frame = () => new Promise((r) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = () => r(performance.now()); c.port2.postMessage(0); }));
    (async () => {
      await frame();
      await frame();
      const t0 = performance.now();
      document.querySelector('${selector}').click();
      const t1 = await frame();
      if (!document.querySelector('${title}')) throw new Error('no dialog');
      return t1 - t0;
    })().then(done, (e) => done(String(e)));`;
  const kinds = {
    'open "Data & updates"': open(".side-footer .dot-anchor", "#settings-title"),
    "open the project dialog": open(".side-heading button", ".modal form, form.modal"),
  };
  const times = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
  for (let i = 0; i < runs; i++) {
    for (const [name, script] of Object.entries(kinds)) {
      const ms = await driver.executeAsyncScript(script);
      if (typeof ms !== "number") throw new Error(`${name}: ${ms}`);
      times[name].push(ms);
      await driver.executeScript("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
      await h.waitFor("the dialog to close", () => driver.executeScript("return !document.querySelector('.backdrop')"));
      await h.sleep(200);
    }
  }
  for (const [name, xs] of Object.entries(times)) {
    console.log(`${name} with ${size}: median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} (${xs.map((x) => x.toFixed(0)).join(" ")})`);
  }
} finally {
  await app.stop();
}
