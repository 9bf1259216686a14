// Notes timings on the real app: first editor open on a long note (the first
// frame with its start in the editor, with all of its text, and taking input),
// typing with many notes, expanding the panel and entering full screen; plus
// the main chunk's size and that it carries no editor code.
//
//   node bench/pages/notes.mjs [runs]
//
// Needs a build with automation (TICKWELL_BIN; a release build with
// -DTICKWELL_AUTOMATION=ON gives the honest figures) and the built pages in dist/.
// Each figure is measured in the page with performance.now() until the frame
// after the change has been drawn (see helpers below); medians of the runs.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import * as h from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const T0 = "2026-01-02T03:04:05.000Z";

// The main chunk: the script index.html starts with.
const dist = join(h.root, "dist");
const mainChunk = /src="\/?assets\/([^"]+\.js)"/.exec(readFileSync(join(dist, "index.html"), "utf8"))[1];
const mainBytes = readFileSync(join(dist, "assets", mainChunk));
const editorChunk = readdirSync(join(dist, "assets")).find((f) => f.startsWith("NoteEditor-"));

// A long note of about 20,000 characters in the forms the editor writes.
function longNote() {
  const parts = [];
  for (let i = 0; parts.join("\n\n").length < 20000; i++) {
    parts.push(`## Section ${i}`);
    parts.push(`Paragraph ${i} with **bold words**, *some italics*, \`code\` and a [link](https://example.com/${i}) to keep the inline forms busy.`);
    parts.push(`- [ ] open item ${i}\n- [x] done item ${i}\n- plain bullet ${i}`);
    parts.push(`> quoted line ${i}`);
  }
  return `${parts.join("\n\n").slice(0, 19990)}\n\nLAST-WORD`;
}
const note = (id, projectId, body) => ({ id, projectId, title: "", body, createdAt: T0, updatedAt: T0 });
const smallBody = (i) =>
  `# Note ${i}\n\nA few lines about item ${i}, with **bold** and a [link](https://example.com/${i}).\n\n- [ ] first step\n- [x] second step\n- third step\n\n> a quote ${i}`;

const long = longNote();
const workspace = {
  projects: [
    { id: "many", name: "Many notes", description: "", color: "#ff6b4a", createdAt: T0 },
    { id: "one", name: "One note", description: "", color: "#7c6df2", createdAt: T0 },
  ],
  tasks: [],
  notes: [
    note("long-many", "many", long),
    ...Array.from({ length: 999 }, (_, i) => note(`n${i}`, "many", smallBody(i))),
    note("long-one", "one", long),
  ],
};

// The end of a timing is a zero-delay timer set from the first animation frame
// callback after the action. The frame is on screen before such a timer runs
// (checked against the X server's copy of the window); registering the frame
// callback before the action puts this timer ahead of the pages' own
// after-the-frame work, which would otherwise be counted in.
const helpers = `
window.__bench = {
  afterFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
  },
  async settle() {
    await this.afterFrame();
    await this.afterFrame();
  },
  async time(action) {
    await this.settle();
    const t0 = performance.now();
    const drawn = this.afterFrame();
    action();
    return (await drawn) - t0;
  },
  // From the action until the end of the first frame whose DOM passes each check.
  async timeUntil(action, ...checks) {
    await this.settle();
    const t0 = performance.now();
    const times = checks.map(() => 0);
    action();
    while (times.includes(0)) {
      const passed = await new Promise((resolve) => requestAnimationFrame(() => { const ok = checks.map((check) => check()); setTimeout(() => resolve(ok), 0); }));
      const now = performance.now();
      passed.forEach((ok, i) => { if (ok && times[i] === 0) times[i] = now - t0; });
      if (now - t0 > 10000) throw new Error("timed out");
    }
    return times;
  },
  // From the key event's own time stamp (the press, before any handler ran) to the frame after it.
  keys: [],
  watchKeys() {
    this.keys = [];
    if (this.watching) return;
    this.watching = true;
    window.addEventListener("keydown", (e) => {
      const t0 = e.timeStamp;
      this.afterFrame().then((t) => this.keys.push(t - t0));
    }, true);
  },
};`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} (${xs.map((x) => x.toFixed(0)).join(" ")})`;

const app = await h.startDriven({ width: 1400, height: 900 });
const { driver } = app;
const js = (code, ...args) => driver.executeScript(code, ...args);
const timeAsync = (code) =>
  driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (async () => { ${code} })().then(done, (e) => done(String(e)));`);
const results = {};
const push = (name, v) => {
  if (typeof v !== "number") throw new Error(`${name}: ${v}`);
  (results[name] ??= []).push(v);
};

async function openProject(name) {
  await driver.navigate().refresh();
  await h.waitFor("the workspace", () => js("return !!document.querySelector('.task-panel')"), { timeout: 60000 });
  await js(`[...document.querySelectorAll('aside button')].find((b) => b.querySelector('b')?.textContent === arguments[0]).click()`, name);
  await h.waitFor("the notes summary", () => js("return !!document.querySelector('.notes-summary')"));
  await js(helpers);
  await h.sleep(300);
}

try {
  // The first start stores its sample workspace on its own schedule: seed until ours is the one shown.
  await h.seedWorkspace(driver, workspace, "Many notes");

  for (let i = 0; i < runs; i++) {
    // Side by side: the same steps on a project of one note and one of 1,000.
    for (const [project, label] of [["One note", "1 note"], ["Many notes", "1,000 notes"]]) {
      await openProject(project);
      push(`expand panel (${label})`, await timeAsync(`return __bench.time(() => document.querySelector('.notes-summary').click())`));
      push(`enter full screen (${label})`, await timeAsync(`return __bench.time(() => [...document.querySelectorAll('.notes-action')].find((b) => b.title === 'Open full screen').click())`));
      await js("document.querySelector('.notes-full .icon').click()");
      await h.sleep(200);
      // First open of the editor on this page load: the chunk is fetched, then the note loaded.
      // The first frame with the note's start in the editor, the first with all of its text, and
      // the first in which it takes input.
      const [start, whole, editable] = await timeAsync(`return __bench.timeUntil(
          () => document.querySelector('.note-entry .note-body').click(),
          () => (document.querySelector('.note-entry.editing .note-input')?.textContent ?? '').startsWith('Section 0'),
          () => (document.querySelector('.note-entry.editing .note-input')?.textContent ?? '').endsWith('LAST-WORD'),
          () => document.querySelector('.note-entry.editing .note-input')?.contentEditable === 'true')`);
      push(`first editor open, 20,000-character note, its start shown (${label})`, start);
      push(`first editor open, 20,000-character note, all of it shown (${label})`, whole);
      push(`first editor open, 20,000-character note, taking input (${label})`, editable);
      await driver.findElement({ css: ".note-entry.editing .note-input" }).click();
      await js("__bench.watchKeys()");
      for (const ch of "typing speed ") {
        await driver.actions().sendKeys(ch).perform();
        await h.sleep(60);
      }
      await h.sleep(300);
      for (const v of await js("return __bench.keys")) push(`key to frame in the editor (${label})`, v);
      // The list may still be growing while the keys are typed: how long it was says what they cost.
      push(`entries listed after typing (${label})`, await js("return document.querySelectorAll('.note-entry').length"));
      // Again once every entry is listed, the editor still open.
      // (A build whose list never grows in full gives no such row.)
      const listed = await h
        .waitFor("every entry listed", () => js("return document.querySelectorAll('.note-entry').length === parseInt(document.querySelector('.notes-count').textContent)"), { timeout: 30000 })
        .then(() => true, () => false);
      if (listed) {
        await h.sleep(300);
        await js("__bench.watchKeys()");
        for (const ch of "all listed ") {
          await driver.actions().sendKeys(ch).perform();
          await h.sleep(60);
        }
        await h.sleep(300);
        for (const v of await js("return __bench.keys")) push(`key to frame in the editor, every entry listed (${label})`, v);
      }
    }
  }
} finally {
  await app.stop();
}

console.log(`main chunk ${mainChunk}: ${mainBytes.length} bytes; holds editor code: ${mainBytes.includes("__lexicalEditor")}; editor chunk: ${editorChunk}`);
console.log(`long note: ${long.length} characters; ${runs} runs`);
for (const [name, xs] of Object.entries(results)) console.log(`${name}: ${name.startsWith("entries") ? `${xs.join(" ")}` : fmt(xs)}`);
