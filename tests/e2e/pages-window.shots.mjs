// Screenshots of the window's frame under load: few, 10 and 500 projects in the
// sidebar, a toolbar over 1,000 tasks, the sort menu, a confirmation, an
// information page, right-to-left titles and emoji; both themes, at the default
// and the smallest size.
//   node tests/e2e/pages-window.shots.mjs [output folder]   (default: a new temporary folder)
import { mkdtempSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

const out = process.argv[2] ?? mkdtempSync(join(tmpdir(), "tickwell-shots-"));
mkdirSync(out, { recursive: true });

const T0 = "2026-01-02T03:04:05.000Z";
const colors = ["#ff6b4a", "#7c6df2", "#32a981", "#f2a764", "#3b8ed8", "#d45a9a"];
const p = (id, name, i = 0) => ({ id, name, description: "", color: colors[i % 6], createdAt: T0 });
const t = (id, projectId, title, over = {}) => ({
  id, projectId, title, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});
const projects = (n) => Array.from({ length: n }, (_, i) => p(`p${i}`, `Project ${i + 1}`, i));
const few = {
  projects: [p("launch", "Client launch", 0), p("home", "Home", 1), p("garden", "Garden", 2)],
  tasks: [t("t1", "launch", "Send the final proposal"), t("t2", "home", "Renew the car insurance", { completed: true, completedAt: T0 })],
  notes: [],
};
const many = (n) => ({ projects: projects(n), tasks: [t("t1", "p0", "Send the final proposal")], notes: [] });
const thousand = {
  projects: [p("big", "Big project", 0)],
  tasks: Array.from({ length: 1000 }, (_, i) =>
    t(`b${i}`, "big", `Task ${i + 1}`, i % 3 === 0 ? { completed: true, completedAt: T0 } : {}),
  ),
  notes: [],
};
const scripts = {
  projects: [p("ar", "مشروع الحديقة", 2), p("em", "Party 🎉 planning", 3)],
  tasks: [
    t("a1", "ar", "شراء البذور للحديقة", { note: "قبل نهاية الأسبوع" }),
    t("e1", "em", "Order the cake 🎂 and balloons 🎈"),
    t("l1", "em", "Send the invitations"),
  ],
  notes: [],
};

const app = await h.startDriven();
const { desktop, driver } = app;
const js = (code) => driver.executeScript(code);
const shot = async (name) => {
  await h.sleep(400); // let the opening animations finish
  writeFileSync(join(out, `${name}.png`), await h.screenshot(driver), "base64");
};
const seed = async (data) => {
  const saved = await h.callBridge(driver, "save_data", { data });
  if (!saved.ok) throw new Error(saved.error);
};
const open = async (theme, view = "list") => {
  await driver.get(`tickwell://localhost/index.html?theme=${theme}&view=${view}`);
  await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
};
const press = (css, text) =>
  js(`[...document.querySelectorAll(${JSON.stringify(css)})].find((b) => b.textContent.includes(${JSON.stringify(text)})).click()`);
try {
  await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)))");
  const id = await h.mainWindowId(desktop, await h.appPid(desktop));
  for (const size of ["1200x780", "860x620"]) {
    if (size === "860x620") await h.xdo(desktop.display, "windowsize", "--sync", id, "400", "300"); // held at the smallest size
    await h.sleep(300);
    for (const theme of ["light", "dark"]) {
      const name = (what) => `${size}-${theme}-${what}`;
      await seed(few);
      await open(theme);
      await shot(name("few-projects"));
      await seed(many(10));
      await open(theme);
      await shot(name("10-projects"));
      await seed(many(500));
      await open(theme);
      await shot(name("500-projects"));
      await js("document.querySelector('.sidebar .projects').scrollTop = 1e6");
      await shot(name("500-projects-end"));

      await seed(thousand);
      await open(theme);
      await js("document.querySelector('.sidebar .project').click()");
      await js("document.querySelector('main').scrollTop = document.querySelector('.task-panel').offsetTop - 90");
      await shot(name("1000-tasks"));
      await js("document.querySelector('.sort-btn').click()");
      await shot(name("sort-menu"));
      await js("document.querySelector('.sort-btn').click()");
      await press(".toolbar button", "Clear completed");
      await shot(name("clear-completed"));
      await js("document.querySelector('[role=alertdialog] button').click()");

      await seed(scripts);
      await open(theme);
      await shot(name("scripts-list"));
      await open(theme, "board");
      await shot(name("scripts-board"));
      await js("document.querySelector('.sidebar .project').click()");
      await shot(name("scripts-project"));
      await open(theme);
      await js("document.querySelector('.task-panel .task-body').click()");
      await shot(name("task-dialog"));
      await press(".modal button", "Delete");
      await shot(name("delete-question"));
      await open(theme);
      await press(".side-footer button", "Privacy");
      await js("document.querySelector('.legal-copy').scrollTop = 120");
      await shot(name("privacy"));
    }
  }
} finally {
  await app.stop();
}
console.log(out);
