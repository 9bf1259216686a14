// Hostile content in the real window: a 300-character unbroken name must never make
// the page scroll sideways, and the composer's chips draw no native box inside.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop, xdg, session, driver;

before(async () => {
  desktop = await h.startDesktop();
  xdg = h.makeXdg();
  session = await h.startDriver(desktop, xdg);
  driver = session.driver;
});

after(async () => {
  await session?.quit();
  desktop?.stop();
  xdg?.remove();
});

const js = (code, ...args) => driver.executeScript(code, ...args);
const T0 = "2026-01-02T03:04:05.000Z";
const long = "Unbroken".repeat(38).slice(0, 300);
const workspace = {
  projects: [
    { id: "long", name: long, description: long, color: "#ff6b4a", createdAt: T0 },
    { id: "home", name: "Home", description: "", color: "#7c6df2", createdAt: T0 },
  ],
  tasks: [
    { id: "t1", projectId: "long", title: long, note: long, dueDate: "", priority: "high", completed: false, createdAt: T0 },
    { id: "t2", projectId: "home", title: "Short", note: "", dueDate: "", priority: "low", completed: false, createdAt: T0 },
  ],
  notes: [],
};

/** What scrolls sideways, if anything: the main column, or the document itself. */
const sideways = () =>
  js(`const m = document.querySelector('main');
      return { main: m.scrollWidth - m.clientWidth, page: document.documentElement.scrollWidth - window.innerWidth };`);

async function open(view) {
  await driver.get(`tickwell://localhost/index.html?view=${view}`);
  await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
}

test("a 300-character unbroken name never makes the page scroll sideways, at either window size", async () => {
  await h.waitFor("the task panel", () => js("return !!document.querySelector('.task-panel')"));
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)))");
  const saved = await h.callBridge(driver, "save_data", { data: workspace });
  assert.ok(saved.ok, saved.error);
  const id = await h.mainWindowId(desktop, await h.appPid(desktop));

  for (const size of ["1200x780", "860x620"]) {
    if (size === "860x620") await h.xdo(desktop.display, "windowsize", "--sync", id, "400", "300"); // held at its smallest
    for (const view of ["list", "board"]) {
      await open(view);
      await js("document.querySelector('.topbar .primary').click()"); // the composer, with the long project chosen
      assert.deepEqual(await sideways(), { main: 0, page: 0 }, `${size} ${view}, all tasks`);

      await js("document.querySelector('.sidebar .project').click()");
      await js("document.querySelector('.title-row .menu-wrap button').click()");
      assert.deepEqual(await sideways(), { main: 0, page: 0 }, `${size} ${view}, the long project`);
      // The project menu stays within reach.
      const reach = await js(`const main = document.querySelector('main').getBoundingClientRect();
        return [...document.querySelectorAll('.title-row .menu-wrap button')].map((b) => {
          const r = b.getBoundingClientRect();
          return r.width > 0 && r.left >= main.left && r.right <= main.right;
        });`);
      assert.deepEqual(reach, [true, true, true, true], `${size} ${view}: menu button and its three entries`);
    }
  }
});

test("the composer's project and priority chips draw no native box, border or arrow of their own", async () => {
  await open("list");
  await js("document.querySelector('.topbar .primary').click()");
  const looks = await js(`return [...document.querySelectorAll('.composer .options select')].map((s) => {
    const c = getComputedStyle(s);
    return [c.getPropertyValue('appearance') || c.getPropertyValue('-webkit-appearance'), c.borderTopStyle, c.backgroundColor];
  });`);
  assert.deepEqual(looks, [
    ["none", "none", "rgba(0, 0, 0, 0)"],
    ["none", "none", "rgba(0, 0, 0, 0)"],
  ]);
});
