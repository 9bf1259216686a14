// Screenshots of the task views and dialogs from the real window, both themes.
//   node tests/e2e/pages-two.shots.mjs [output folder]   (default: a new temporary folder)
import { mkdtempSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

const out = process.argv[2] ?? mkdtempSync(join(tmpdir(), "tickwell-shots-"));
mkdirSync(out, { recursive: true });

const day = (n) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 10);
};
const T0 = "2026-01-02T03:04:05.000Z";
const p = (id, name, color, description = "") => ({ id, name, description, color, createdAt: T0 });
const t = (id, projectId, title, over = {}) => ({
  id, projectId, title, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});
const workspace = {
  projects: [
    p("launch", "Client launch", "#ff6b4a", "Everything for the spring release."),
    p("home", "Home", "#7c6df2"),
    p("garden", "Garden", "#32a981"),
  ],
  tasks: [
    t("t1", "launch", "Send the final proposal", { dueDate: day(-1), priority: "high", note: "Attach the revised budget." }),
    t("t2", "launch", "Book the venue for the kickoff", { dueDate: day(0) }),
    t("t3", "home", "Renew the car insurance", { dueDate: day(1), priority: "low" }),
    t("t4", "launch", "Review the press kit with Maya", { completed: true, completedAt: T0 }),
    t("t5", "garden", "Plant the tulip bulbs", { dueDate: day(9), note: "Sunny corner by the fence, 15 cm deep." }),
    t("t6", "home", "Fix the squeaky hallway door", { priority: "high" }),
    t("t7", "garden", "Order compost", { completed: true, completedAt: T0, priority: "low" }),
  ],
  notes: [],
};

const app = await h.startDriven();
const { driver } = app;
const shot = async (name) => {
  await h.sleep(400); // let the opening animations finish
  writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
};
const js = (code) => driver.executeScript(code);
try {
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  if (!saved.ok) throw new Error(saved.error);
  for (const theme of ["light", "dark"]) {
    for (const view of ["list", "board"]) {
      await driver.get(`tickwell://localhost/index.html?theme=${theme}&view=${view}`);
      await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
      await js("document.querySelector('main').scrollTop = document.querySelector('.task-panel').offsetTop - 90");
      await shot(`${theme}-${view}`);
    }
    await js("document.querySelector('.task-panel .note-body, .task-panel .task-body').click()");
    await shot(`${theme}-task-dialog`);
    await js("document.querySelector('.modal .icon').click()");
    await js("document.querySelector('.side-heading button').click()");
    await shot(`${theme}-project-dialog`);
    await js("document.querySelector('.modal .icon').click()");
  }
} finally {
  await app.stop();
}
console.log(out);
