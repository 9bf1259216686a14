// Opening long notes of several shapes in the note editor, on the real app:
// from the click on the note's preview until the editor shows all of its text,
// and until it takes input; and the longest gap between two drawn frames on
// the way (the longest step the page's thread took). The shapes are measured
// side by side, one after the other in each run, each against a note of plain
// paragraphs of the same size; medians of the runs.
//
//   node bench/pages/note-editor-open.mjs [runs] [shape,...]
//
// Needs a build with automation (TICKWELL_BIN; a release build with
// -DTICKWELL_AUTOMATION=ON gives the honest figures) and the built pages in dist/.
import * as h from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const only = process.argv[3] ? new Set(process.argv[3].split(",")) : null;
const LIMIT_MS = Number(process.env.OPEN_LIMIT_MS ?? 120000);
const T0 = "2026-01-02T03:04:05.000Z";
const MB = 1_000_000;

// Lines of about 50 characters up to `size`, then the last word.
function fill(size, line) {
  const out = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const next = line(i);
    out.push(next);
    length += next.length + 1;
  }
  return out;
}
const paragraphs = (size) => `${fill(size, (i) => `Paragraph ${i} with a few plain words in it, and more.\n`).join("\n")}\nLAST-WORD`;
export const shapes = {
  // 20,000 list lines of about 50 characters: 1 MB.
  list: () => `${Array.from({ length: 20000 }, (_, i) => `- item ${i} with a few plain words in it, and more`).join("\n")}\n- LAST-WORD`,
  // 3,000 levels deep in about 1 MB: each line four tabs deeper than the one before.
  nested: () => `${Array.from({ length: 750 }, (_, i) => `${"\t".repeat(4 * i)}- level ${4 * i}`).join("\n")}\n${"\t".repeat(3000)}- LAST-WORD`,
  // 60,000 "[" and 20,000 "[a](" in one line each, in 1 MB of paragraphs.
  brackets: () => `${"[".repeat(60000)}\n\n${paragraphs(MB - 60000)}`,
  "link openers": () => `${"[a](".repeat(20000)}\n\n${paragraphs(MB - 80000)}`,
};

const selected = Object.entries(shapes).filter(([name]) => !only || only.has(name));
const bodies = Object.fromEntries(selected.map(([name, make]) => [name, make()]));
const notes = [];
const projects = [];
for (const [name, body] of Object.entries(bodies)) {
  projects.push({ id: name, name, description: "", color: "#ff6b4a", createdAt: T0 });
  projects.push({ id: `${name}-plain`, name: `${name} (plain)`, description: "", color: "#7c6df2", createdAt: T0 });
  notes.push({ id: `n-${name}`, projectId: name, title: "", body, createdAt: T0, updatedAt: T0 });
  notes.push({ id: `n-${name}-plain`, projectId: `${name}-plain`, title: "", body: paragraphs(body.length - 10), createdAt: T0, updatedAt: T0 });
}
const workspace = { projects, tasks: [], notes };

// From the click until the first frame whose editor holds the last word, and
// the first in which it takes input; the longest gap between frames meanwhile.
const helpers = `
window.__open = async (limit) => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  await frame();
  await frame();
  const input = () => document.querySelector('.note-entry.editing .note-input');
  const t0 = performance.now();
  let last = t0;
  let longest = 0;
  let whole = 0;
  let editable = 0;
  document.querySelector('.note-entry .note-body').click();
  while (whole === 0 || editable === 0) {
    const now = await frame();
    longest = Math.max(longest, now - last);
    last = now;
    const el = input();
    if (whole === 0 && el && el.textContent.endsWith('LAST-WORD')) whole = now - t0;
    if (editable === 0 && el && el.contentEditable === 'true') editable = now - t0;
    if (now - t0 > limit) return { whole: whole || null, editable: editable || null, longest, timedOut: true };
  }
  return { whole, editable, longest, timedOut: false };
};`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const app = await h.startDriven({ width: 1400, height: 900 });
const { driver } = app;
await driver.manage().setTimeouts({ script: LIMIT_MS + 60000 });
const js = (code, ...args) => driver.executeScript(code, ...args);
const results = {};
const push = (name, key, v) => ((results[name] ??= { whole: [], editable: [], longest: [], timedOut: 0 })[key].push(v));

async function open(project) {
  await driver.navigate().refresh();
  await h.waitFor("the workspace", () => js("return !!document.querySelector('.task-panel')"), { timeout: 60000 });
  await js(`[...document.querySelectorAll('aside button')].find((b) => b.querySelector('b')?.textContent === arguments[0]).click()`, project);
  await h.waitFor("the notes summary", () => js("return !!document.querySelector('.notes-summary')"));
  await js("document.querySelector('.notes-summary').click()");
  await h.waitFor("the note's preview", () => js("return !!document.querySelector('.note-entry .note-body')"), { timeout: 60000 });
  await js(helpers);
  await h.sleep(300);
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__open(${LIMIT_MS}).then(done, (e) => done({ error: String(e) }));`);
}

try {
  await h.seedWorkspace(driver, workspace, projects[0].name);
  for (let run = 0; run < runs; run++) {
    for (const [name] of selected) {
      // The plain note first in odd runs, second in even ones.
      const order = run % 2 ? [`${name} (plain)`, name] : [name, `${name} (plain)`];
      for (const project of order) {
        const r = await open(project);
        if (r.error) throw new Error(`${project}: ${r.error}`);
        if (r.timedOut) results[project] = { ...(results[project] ?? { whole: [], editable: [], longest: [] }), timedOut: (results[project]?.timedOut ?? 0) + 1 };
        push(project, "whole", r.whole ?? LIMIT_MS);
        push(project, "editable", r.editable ?? LIMIT_MS);
        push(project, "longest", r.longest);
        console.error(`run ${run} ${project}: all shown ${r.whole?.toFixed(0)} ms, taking input ${r.editable?.toFixed(0)} ms, longest step ${r.longest.toFixed(0)} ms${r.timedOut ? " (timed out)" : ""}`);
      }
    }
  }
} finally {
  await app.stop();
}

const fmt = (xs) => `${median(xs).toFixed(0)} ms`;
console.log(`${runs} runs; medians. Sizes: ${Object.entries(bodies).map(([n, b]) => `${n} ${b.length} characters`).join(", ")}`);
for (const [name] of selected) {
  const shape = results[name];
  const plain = results[`${name} (plain)`];
  const ratio = (key) => (median(shape[key]) / median(plain[key])).toFixed(2);
  console.log(
    `${name}: all shown ${fmt(shape.whole)} (plain ${fmt(plain.whole)}, ${ratio("whole")}x); taking input ${fmt(shape.editable)} (plain ${fmt(plain.editable)}, ${ratio("editable")}x); ` +
      `longest step ${fmt(shape.longest)} (max ${Math.max(...shape.longest).toFixed(0)}; plain ${fmt(plain.longest)})${shape.timedOut ? `; ${shape.timedOut} runs over ${LIMIT_MS} ms` : ""}`,
  );
}
