// save_data of the M workspace in the real app, from the page's call to its
// answer (sent after the transaction commits), under a private Xvfb desktop.
//
//   TICKWELL_BIN=build/h8-bench/src/lib/tickwell node bench/save_roundtrip.mjs [runs]
//
// The binary must be built with TICKWELL_AUTOMATION=ON (release type for real
// figures); gen_workspace is taken from the same build folder. Prints the
// medians of: the page's JSON.stringify of the argument, the whole call, and a
// small call (the bridge's fixed cost). The first save writes the automatic
// backup and is left out.
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { existsSync } from "node:fs";

const bin = process.env.TICKWELL_BIN && resolve(process.env.TICKWELL_BIN);
if (!bin || !existsSync(bin)) {
  console.error("set TICKWELL_BIN to a tickwell binary built with TICKWELL_AUTOMATION=ON");
  process.exit(2);
}
const runs = Number(process.argv[2] ?? 15);
const generator = join(dirname(bin), "../../bench/gen_workspace");
const workspace = JSON.stringify(JSON.parse(execFileSync(generator, ["M"], { encoding: "utf8", maxBuffer: 1 << 30 })));

const h = await import("../tests/e2e/harness.mjs");
const desktop = await h.startDesktop();
const xdg = h.makeXdg();
let session;
try {
  session = await h.startDriver(desktop, xdg);
  const { driver } = session;
  await h.waitFor("the pages' first load", () => existsSync(join(xdg.dataDir, "tickwell.sqlite3")), { timeout: 30000 });
  await h.sleep(1000);
  await driver.executeScript("window.__benchData = JSON.parse(arguments[0]);", workspace);

  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const runs = arguments[0];
     const T = window.__TICKWELL__;
     const data = window.__benchData;
     const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
     (async () => {
       const stringify = [], total = [], small = [];
       await T.invoke("save_data", { data });
       for (let i = 0; i < runs; i++) {
         let t = performance.now();
         const text = JSON.stringify({ data });
         stringify.push(performance.now() - t);
         t = performance.now();
         await T.invoke("save_data", { data });
         total.push(performance.now() - t);
         t = performance.now();
         await T.invoke("get_sync_state");
         small.push(performance.now() - t);
         void text;
       }
       done({ bytes: JSON.stringify({ data }).length, stringify: median(stringify), total: median(total),
              small: median(small), totals: total });
     })().catch((e) => done({ error: String(e) }));`,
    runs,
  );
  if (result.error) throw new Error(result.error);
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`save_data, M workspace (${(result.bytes / 1048576).toFixed(2)} MiB argument), ${runs} runs, medians:`);
  console.log(`  whole call, page to answer: ${ms(result.total)}`);
  console.log(`  page JSON.stringify:        ${ms(result.stringify)}`);
  console.log(`  a small call (get_sync_state): ${ms(result.small)}`);
  console.log(`  all whole calls: ${result.totals.map((x) => x.toFixed(0)).join(" ")}`);
} finally {
  await session?.quit();
  desktop.stop();
  xdg.remove();
}
