// Large notes of hostile shapes on the real app: for a note of each shape, the
// time from the click that lists it until its preview is shown, and from the
// click on that preview until the editor shows all of it and takes input.
// Each shape is set beside a note of plain paragraphs of the same size.
//
// "Shown" counts all the work the preview causes, drawn in its view or not:
// until the frame that drew the panel's last change, once the preview is in
// place to its end and the panel has then stayed unchanged for QUIET_MS (2 s).
//
//   node bench/pages/note-shapes.mjs [runs] [bound in seconds] [only]
//
// `only`: a comma-separated list of the shapes to time, by the start of their
// names (their plain notes are timed with them).
// Needs a build with automation (TICKWELL_BIN; a release build with
// -DTICKWELL_AUTOMATION=ON gives the honest figures) and the built pages in dist/.
// Runs alternate the shapes, each on a freshly loaded page. A step that takes
// longer than the bound (default 20 s) reads "over <bound> s"; the app is then
// started again, as its page may stay busy for minutes.
import * as h from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const boundS = Number(process.argv[3] ?? 20);
const only = process.argv[4]?.split(",").map((s) => s.trim());
const T0 = "2026-01-02T03:04:05.000Z";
const MB = 1_000_000;
const END = "LAST-WORD";

// Lines made by `line(i)` up to `size` characters, then the end mark in a paragraph of its own.
function fill(size, line, separator = "\n") {
  const parts = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const part = line(i);
    parts.push(part);
    length += part.length + separator.length;
  }
  return `${parts.join(separator)}\n\n${END}`;
}
const plain = (size) => fill(size, (i) => `Paragraph ${i} holds ordinary words that go on for a while, as notes do.`, "\n\n");
const shapes = [
  ["plain paragraphs", plain(MB)],
  // 50 characters a line with its line break.
  ["20,000 list lines", fill(MB, (i) => `- item ${String(i).padStart(5, "0")} with a few words that run on a while`)],
  ["runs of 60,000 [", fill(MB, () => "[".repeat(60000), "\n\n")],
  ["runs of 20,000 [a](", fill(MB, () => "[a](".repeat(20000), "\n\n")],
  // Each line four levels (tabs) deeper than the one before: 3,000 levels deep in about 1 MB.
  ["3,000-deep nested list", `${Array.from({ length: 751 }, (_, i) => `${"\t".repeat(4 * i)}- level ${4 * i}`).join("\n")}\n\n${END}`],
];
// The plain note each shape is set beside: the one of the nearest size, made for it when none is within a quarter.
const references = new Map([[shapes[0][1].length, shapes[0][0]]]);
for (const [, body] of shapes.slice()) {
  if ([...references.keys()].some((n) => Math.abs(n - body.length) <= body.length / 4)) continue;
  const name = `plain paragraphs, ${(body.length / MB).toFixed(1)} MB`;
  references.set(body.length, name);
  shapes.push([name, plain(body.length)]);
}
const referenceOf = (body) => [...references].reduce((best, entry) => (Math.abs(entry[0] - body.length) < Math.abs(best[0] - body.length) ? entry : best))[1];

const workspace = {
  projects: shapes.map(([name], i) => ({ id: `shape-${i}`, name, description: "", color: "#ff6b4a", createdAt: T0 })),
  tasks: [],
  notes: shapes.map(([, body], i) => ({ id: `note-${i}`, projectId: `shape-${i}`, title: "", body, createdAt: T0, updatedAt: T0 })),
};

// From the action until the end of the first frame whose page passes `check`
// (a zero-delay timer set from that frame's callback runs after it is drawn);
// with `quietMs`, until the end of the frame that drew the last change in the
// content area, once `check` passed and nothing changed there for that long.
const QUIET_MS = 2000;
const helpers = `
window.__bench = {
  frame() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  },
  async timeUntil(action, check, boundMs, quietMs = 0) {
    await this.frame();
    await this.frame();
    let changed = false;
    const changes = new MutationObserver(() => void (changed = true));
    changes.observe(document.querySelector('.content'), { subtree: true, childList: true, attributes: true, characterData: true });
    const t0 = performance.now();
    action();
    let passed = false;
    let last = 0;
    try {
      for (;;) {
        const [ok, drew] = await new Promise((resolve) => requestAnimationFrame(() => {
          const seen = [check(), changed];
          changed = false;
          setTimeout(() => resolve(seen), 0);
        }));
        const t = performance.now() - t0;
        if (t > boundMs) return "over";
        if (drew) last = t;
        passed ||= ok;
        if (passed && (quietMs === 0 ? ok : t - last >= quietMs)) return quietMs === 0 ? t : last;
      }
    } finally {
      changes.disconnect();
    }
  },
};`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const desktop = await h.startDesktop({ width: 1400, height: 900 });
const xdg = h.makeXdg();
let session = null;
let driver = null;
const js = (code, ...args) => driver.executeScript(code, ...args);

async function startApp() {
  session = await h.startDriver(desktop, xdg);
  driver = session.driver;
  // Room for the bound: the page's own wait gives up first, unless it is stuck in one task.
  await driver.manage().setTimeouts({ script: boundS * 1000 + 30000 });
}
async function stopApp() {
  const pid = session.appPid;
  await session.quit();
  // A page stuck in one long task may keep its processes past the driver's end.
  for (const p of [pid, ...(pid ? h.childPids(pid) : [])]) {
    try {
      process.kill(p, "SIGKILL");
    } catch {}
  }
  session = driver = null;
}

async function loadPage() {
  // The page before may still be busy with what the last step set off (an
  // editor's work after its first frames): the next page starts when that ends.
  await js("window.__stale = true");
  await driver.navigate().refresh();
  await h.waitFor("the workspace", () => js("return !window.__stale && !!document.querySelector('.task-panel')"), { timeout: 120000 });
  // The pages store what they loaded once: let that save pass first.
  await h.waitFor("the save after the load", () => js(`return performance.getEntriesByName("tickwell-saved").length > 0`), { timeout: 60000 });
  await js(helpers);
}

// One run of one shape: [preview ms | "over", editor ms | "over"].
async function measure(name) {
  await loadPage();
  await js(`[...document.querySelectorAll('aside button')].find((b) => b.querySelector('b')?.textContent === arguments[0]).click()`, name);
  await h.waitFor("the notes summary", () => js("return !!document.querySelector('.notes-summary')"));
  const bound = boundS * 1000;
  const step = (action, check, quiet = 0) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       __bench.timeUntil(() => { ${action} }, () => { ${check} }, ${bound}, ${quiet}).then(done, (e) => done(String(e)));`,
    );
  // In place: its last block, or the last of the runs a long preview builds
  // only as they come near the view.
  const preview = await step(
    "document.querySelector('.notes-summary').click()",
    `const last = document.querySelector('.note-entry .note-body')?.lastElementChild;
     return !!last && (last.textContent.endsWith(${JSON.stringify(END)}) || (last.classList.contains('md-run') && last.childElementCount === 0))`,
    QUIET_MS,
  );
  if (typeof preview !== "number") return [preview === "over" ? "over" : fail(name, preview), "over"];
  // The editor's code is fetched once notes are listed: let it arrive.
  await h.sleep(500);
  const editor = await step(
    "document.querySelector('.note-entry .note-body').click()",
    `const input = document.querySelector('.note-entry.editing .note-input');
     return input?.contentEditable === 'true' && input.lastElementChild?.textContent === ${JSON.stringify(END)}`,
  );
  return [preview, typeof editor === "number" ? editor : editor === "over" ? "over" : fail(name, editor)];
}
function fail(name, what) {
  throw new Error(`${name}: ${what}`);
}

const chosen = new Set(shapes.filter(([name]) => !only || only.some((o) => name.startsWith(o))).flatMap(([name, body]) => [name, referenceOf(body)]));
const timed = shapes.filter(([name]) => chosen.has(name));
const results = new Map(shapes.map(([name]) => [name, { preview: [], editor: [] }]));
try {
  await startApp();
  await h.seedWorkspace(driver, workspace, shapes[1][0]);
  for (let run = 0; run < runs; run++) {
    for (const [name] of run % 2 ? [...timed].reverse() : timed) {
      let timings;
      try {
        timings = await measure(name);
      } catch (error) {
        // A script timeout: the page is stuck in one task.
        if (!/timeout/i.test(String(error?.name) + String(error?.message))) throw error;
        timings = ["over", "over"];
      }
      const r = results.get(name);
      r.preview.push(timings[0]);
      r.editor.push(timings[1]);
      if (timings.includes("over")) {
        await stopApp();
        await startApp();
      }
      if (process.env.BENCH_TRACE) console.error(name, timings);
    }
  }
} finally {
  if (session) await stopApp();
  desktop.stop();
  xdg.remove();
}

// A column's figure: the median, or "over" when half the runs or more were.
const figure = (xs) => {
  const over = xs.filter((x) => x === "over").length;
  if (over * 2 >= xs.length) return { text: `over ${boundS} s`, ms: Number.POSITIVE_INFINITY };
  const ms = median(xs.map((x) => (x === "over" ? Number.POSITIVE_INFINITY : x)));
  return { text: `${ms.toFixed(0)} ms`, ms };
};
console.log(`${runs} runs, bound ${boundS} s; medians, and the ratio to the plain note of the same size`);
console.log(["shape", "size", "preview shown", "×plain", "open for editing", "×plain", "runs (preview / editor, ms)"].join(" | "));
for (const [name, body] of timed) {
  const r = results.get(name);
  const ref = results.get(referenceOf(body));
  const cells = [];
  for (const column of ["preview", "editor"]) {
    const f = figure(r[column]);
    const base = figure(ref[column]);
    cells.push(f.text, Number.isFinite(f.ms) && Number.isFinite(base.ms) ? `${(f.ms / base.ms).toFixed(2)}` : "-");
  }
  const all = (xs) => xs.map((x) => (x === "over" ? "over" : x.toFixed(0))).join(" ");
  console.log([name, `${(body.length / MB).toFixed(2)} MB`, ...cells, `${all(r.preview)} / ${all(r.editor)}`].join(" | "));
}
