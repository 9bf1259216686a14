// Screenshots of the notes panel's faces and the note editor from the real
// window, both themes, at two window sizes.
//   node tests/e2e/notes.shots.mjs [output folder]   (default: a new temporary folder)
import { mkdtempSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

const out = process.argv[2] ?? mkdtempSync(join(tmpdir(), "tickwell-notes-shots-"));
mkdirSync(out, { recursive: true });

const T0 = "2026-01-02T03:04:05.000Z";
const p = (id, name, color, description = "") => ({ id, name, description, color, createdAt: T0 });
const n = (id, projectId, body, createdAt = T0) => ({ id, projectId, title: "", body, createdAt, updatedAt: createdAt });
const unbroken = "x".repeat(300);
const longNote = Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}: decisions and context that keep going for a while so lines wrap.`).join("\n\n");
const workspace = {
  projects: [p("launch", "Client launch", "#ff6b4a", "Everything for the spring release."), p("empty", "Empty project", "#7c6df2"), p(`long`, unbroken, "#32a981")],
  tasks: [{ id: "t1", projectId: "launch", title: "Send the final proposal", note: "", dueDate: "", priority: "high", completed: false, createdAt: T0 }],
  notes: [
    n("n1", "launch", "# Kickoff plan\n\nAgreed with **Maya** on the *venue* and the `budget` line.\n\n- [x] Book the room\n- [ ] Send invites\n- Bring the projector\n\n1. Welcome\n2. Roadmap\n\n> Keep it under an hour.\n\n---\n\nDetails at [the wiki](https://example.com/wiki) and ~~old plan~~.", "2026-03-04T10:00:00.000Z"),
    n("n2", "long", `## ${unbroken}\n\n${unbroken}`, "2026-03-02T10:00:00.000Z"),
    n("n3", "long", longNote, "2026-02-20T10:00:00.000Z"),
    n("n5", "launch", "Second note with a [link](https://example.com).", "2026-03-01T10:00:00.000Z"),
    n("n4", "launch", "", "bad date"),
  ],
};

const app = await h.startDriven({ width: 1400, height: 1000 });
const { desktop, driver } = app;
const js = (code, ...args) => driver.executeScript(code, ...args);
let win = "";
const shot = async (name) => {
  if (process.env.E2E_TRACE) console.error("shot", name);
  await h.sleep(400); // let the opening animations finish
  // XSHOT names a program (window id, file) that grabs the window's pixels from X,
  // for when the driver's snapshot stalls.
  if (process.env.XSHOT) {
    const { execFileSync } = await import("node:child_process");
    return execFileSync(process.env.XSHOT, [win, join(out, `${name}.png`)], { env: h.baseEnv({ DISPLAY: desktop.display }) });
  }
  for (let attempt = 0; ; attempt++) {
    const png = await Promise.race([driver.takeScreenshot(), h.sleep(5000).then(() => null)]);
    if (png) return writeFileSync(join(out, `${name}.png`), png, "base64");
    if (attempt === 3) throw new Error(`no snapshot for ${name}`);
  }
};
const clickButton = (label) =>
  js(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] || b.title === arguments[0]).click()`, label);
const selectProject = (id) => js(`[...document.querySelectorAll('aside button')].find((b) => b.querySelector('b')?.textContent === arguments[0]).click()`, id);
try {
  // The first start stores its sample workspace on its own schedule: seed until ours is the one shown.
  await h.seedWorkspace(driver, workspace, "Client launch");
  win = await h.mainWindowId(desktop, await h.appPid(desktop));
  const waitEditor = () => h.waitFor("the editor", () => js("return !!document.querySelector('.note-input')"));
  const faces = [
    ["1-add", "Empty project", async () => {}],
    ["2-collapsed", "Client launch", async () => {}],
    ["3-inline", "Client launch", () => js("document.querySelector('.notes-summary').click()")],
    ["4-inline-long", unbroken, async () => {}],
    ["5-editor", "Client launch", async () => {
      await js("document.querySelector('.notes-summary').click()");
      await js("document.querySelector('.note-entry .note-body').click()");
      await waitEditor();
      await js("document.querySelector('.notes-toolbar button[title=\"Link\"]').click()");
    }],
    ["6-inline-end", "Client launch", async () => {
      await js("document.querySelector('.notes-summary').click()");
      await js("document.querySelector('.notes-list').scrollTop = 10000");
    }],
    ["7-full", "Client launch", async () => {
      await js("document.querySelector('.notes-summary').click()");
      await clickButton("Open full screen");
    }],
    ["8-full-editor", "Client launch", async () => {
      await js("document.querySelector('.notes-summary').click()");
      await clickButton("Open full screen");
      await js("document.querySelectorAll('.notes-scroll .note-body')[1].click()");
      await waitEditor();
    }],
    ["9-full-nomatch", "Client launch", async () => {
      await js("document.querySelector('.notes-summary').click()");
      await clickButton("Open full screen");
      await js("const i = document.querySelector('.notes-search input'); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, '  nothing here '); i.dispatchEvent(new Event('input', { bubbles: true }))");
    }],
  ];
  for (const [w, hgt] of [[1200, 780], [860, 620]]) {
    await h.xdo(desktop.display, "windowsize", "--sync", win, String(w), String(hgt));
    for (const theme of ["light", "dark"]) {
      for (const [name, project, setup] of faces) {
        // A fresh page for every picture: a second snapshot of one page can stall here.
        await driver.get(`tickwell://localhost/index.html?theme=${theme}&view=list`);
        await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
        await selectProject(project);
        if (project === unbroken) {
          await h.waitFor("the panel", () => js("return !!document.querySelector('.notes-summary')"));
          await js("document.querySelector('.notes-summary').click()");
        }
        await setup();
        await shot(`${w}-${theme}-${name}`);
      }
    }
  }
} finally {
  await app.stop();
}
console.log(out);
