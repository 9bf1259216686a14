// Screenshots of hostile content (a 300-character unbroken name), the composer's
// chips and empty date fields, both themes, at the default and the smallest size.
//   node tests/e2e/pages-layout.shots.mjs [output folder]   (default: a new temporary folder)
import { mkdtempSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "./harness.mjs";

const out = process.argv[2] ?? mkdtempSync(join(tmpdir(), "tickwell-shots-"));
mkdirSync(out, { recursive: true });

const T0 = "2026-01-02T03:04:05.000Z";
const long = "Unbroken".repeat(38).slice(0, 300);
const p = (id, name, color, description = "") => ({ id, name, description, color, createdAt: T0 });
const t = (id, projectId, title, over = {}) => ({
  id, projectId, title, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});
const workspace = {
  projects: [p("long", long, "#ff6b4a", long), p("home", "Home", "#7c6df2")],
  tasks: [t("t1", "long", long, { note: long, priority: "high" }), t("t2", "home", "Renew the car insurance")],
  notes: [],
};

const app = await h.startDriven();
const { desktop, driver } = app;
const js = (code) => driver.executeScript(code);
const shot = async (name) => {
  await h.sleep(400); // let the opening animations finish
  writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
};
try {
  // The page's own first save starts after its next frame: let it leave before ours.
  await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)))");
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  if (!saved.ok) throw new Error(saved.error);
  const id = await h.mainWindowId(desktop, await h.appPid(desktop));
  for (const size of ["1200x780", "860x620"]) {
    if (size === "860x620") await h.xdo(desktop.display, "windowsize", "--sync", id, "400", "300"); // held at the smallest size
    await h.sleep(300);
    for (const theme of ["light", "dark"]) {
      await driver.get(`tickwell://localhost/index.html?theme=${theme}&view=list`);
      await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
      await js("document.querySelector('.sidebar .project').click()");
      await js("document.querySelector('.title-row .menu-wrap button').click()");
      await shot(`${size}-${theme}-long-project`);
      await js("document.querySelector('.topbar .primary').click()");
      await js("document.querySelector('.sidebar .nav').click()");
      await js("document.querySelector('main').scrollTop = document.querySelector('.task-panel').offsetTop - 90");
      await shot(`${size}-${theme}-composer`);
      await js("document.querySelector('.view-toggle button[title=\"Board view\"]').click()");
      await shot(`${size}-${theme}-board`);
      await js("document.querySelector('.view-toggle button[title=\"List view\"]').click()");
      await js("document.querySelector('.task-panel .task-body').click()");
      await shot(`${size}-${theme}-task-dialog`);
    }
  }
} finally {
  await app.stop();
}
console.log(out);
