// Bridge throughput: how long a large argument takes to cross from the pages to
// the native side and back with the answer. Needs a test build (web driver).
//   node bench/bridge/run.mjs [MB=5] [runs=7]     (TICKWELL_BIN picks the binary)
// Prints the median time of a call whose answer comes without any work
// (an unknown command: page -> native -> refusal), of a whole save_data, of the
// load_data that reads the saved workspace back (a reply as large as the argument),
// and of a small call with a small reply.
import * as h from "../../tests/e2e/harness.mjs";

const mb = Number(process.argv[2] ?? 5);
const runs = Number(process.argv[3] ?? 7);
const desktop = await h.startDesktop();
const xdg = h.makeXdg();
const session = await h.startDriver(desktop, xdg);
try {
  await session.driver.manage().setTimeouts({ script: 600000 });
  const timings = await session.driver.executeAsyncScript(
    `const [mb, runs, done] = arguments;
     const T = window.__TICKWELL__;
     const note = "x".repeat(200);
     const tasks = [];
     for (let i = 0; tasks.length * 330 < mb * 1024 * 1024; i++) {
       tasks.push({ id: "task-" + i, projectId: "p", title: "Task " + i, note, dueDate: "", priority: "low",
                    completed: false, createdAt: "2026-01-01T00:00:00.000Z", completedAt: null });
     }
     const data = { projects: [{ id: "p", name: "P", description: "", notes: "", color: "#fff", createdAt: "2026-01-01T00:00:00.000Z" }], tasks, notes: [] };
     const bytes = JSON.stringify({ data }).length;
     const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
     (async () => {
       const cross = [], save = [], load = [], small = [];
       for (let i = 0; i < runs; i++) {
         let t = performance.now();
         await T.invoke("bench_unknown_command", { data }).catch(() => {});
         cross.push(performance.now() - t);
         t = performance.now();
         const saved = await T.invoke("save_data", { data }).then(() => true, (e) => String(e));
         save.push(saved === true ? performance.now() - t : NaN);
         t = performance.now();
         const loaded = await T.invoke("load_data", { initialData: null }).then((w) => w.tasks.length === tasks.length, () => false);
         load.push(loaded ? performance.now() - t : NaN);
         t = performance.now();
         for (let n = 0; n < 100; n++) await T.invoke("plugin:app|version");
         small.push((performance.now() - t) / 100);
       }
       done({ bytes, cross: median(cross), save: median(save), load: median(load), small: median(small) });
     })();`,
    mb,
    runs,
  );
  console.log(`argument ${(timings.bytes / 1048576).toFixed(1)} MB, median of ${runs}:`);
  console.log(`  page -> native -> answer (no work)   ${timings.cross.toFixed(0)} ms`);
  const ms = (value, digits = 0) => (Number.isNaN(value) ? "n/a" : value.toFixed(digits) + " ms");
  console.log(`  save_data, whole                     ${ms(timings.save)}`);
  console.log(`  load_data of it, whole               ${ms(timings.load)}`);
  console.log(`  small call and reply                 ${ms(timings.small, 2)}`);
} finally {
  await session.quit();
  desktop.stop();
  xdg.remove();
}
process.exit(0);
