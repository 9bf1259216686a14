// Hostile content in the real window: a 300-character unbroken name must never make
// the page scroll sideways, and the composer's chips draw no native box inside.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop, driver;

h.drivenForFile((started) => ({ desktop, driver } = started));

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

// A board of 150 projects of one to seven tasks, some with long titles.
const pad = (i) => String(i).padStart(3, "0");
const bigProjects = Array.from({ length: 150 }, (_, i) => ({ id: `p${pad(i)}`, name: `Project ${pad(i)}`, description: "", color: "#7c6df2", createdAt: T0 }));
const big = {
  projects: bigProjects,
  tasks: bigProjects.flatMap((p, i) =>
    Array.from({ length: 1 + (i % 7) }, (_, j) => ({
      id: `${p.id}-${j}`, projectId: p.id, title: j === 0 && i % 5 === 0 ? long : `Task ${j}`, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0,
    })),
  ),
  notes: [],
};
const frames = () => driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)))");

test("a big board mounts only the sections near the view; scrolling shows them in order, with no gap, and keeps the focused one", async () => {
  const saved = await h.callBridge(driver, "save_data", { data: big });
  assert.ok(saved.ok, saved.error);
  await open("board");
  await frames();
  // What the view shows of the sections' box: each part's kind, and the names of the headers in view.
  const inView = () =>
    js(`const m = document.querySelector('main').getBoundingClientRect();
        const parts = [...document.querySelectorAll('.task-panel .sections > [data-span]')].filter((el) => {
          const r = el.getBoundingClientRect();
          return r.height > 0 && r.bottom > m.top && r.top < m.bottom;
        });
        return { parts: parts.map((el) => el.tagName), names: parts.filter((el) => el.tagName === 'SECTION').map((el) => el.querySelector('.note-section-head b').textContent),
                 mounted: document.querySelectorAll('.task-panel .note-section').length };`);
  const before = await inView();
  assert.ok(before.mounted > 0 && before.mounted < 60, `${before.mounted} sections mounted`);

  for (const at of [0.3, 0.71, 1, 0.5]) {
    await js("const m = document.querySelector('main'); m.scrollTop = arguments[0] * (m.scrollHeight - m.clientHeight)", at);
    await frames();
    const seen = await inView();
    assert.ok(seen.parts.length > 0 && seen.parts.every((t) => t === "SECTION"), `at ${at}: ${seen.parts}`);
    const first = Number(seen.names[0].slice(-3));
    assert.deepEqual(seen.names, seen.names.map((_, k) => `Project ${pad(first + k)}`), `at ${at}`);
    if (at === 1) assert.equal(seen.names.at(-1), "Project 149");
  }

  // A focused header stays mounted, and focused, when scrolled far away.
  const name = await js(`const b = [...document.querySelectorAll('.task-panel .note-section-head')].find((el) => el.getBoundingClientRect().top > document.querySelector('main').getBoundingClientRect().top);
    b.focus(); return b.querySelector('b').textContent;`);
  await js("document.querySelector('main').scrollTop = 0");
  await frames();
  assert.equal(await js("return document.activeElement.closest('.note-section-head')?.querySelector('b').textContent ?? null"), name);
  assert.ok((await inView()).names.includes("Project 000"));
});

test("a card dragged on a big board stays mounted while its section is scrolled far away, and its drop lands", async () => {
  const saved = await h.callBridge(driver, "save_data", { data: big });
  assert.ok(saved.ok, saved.error);
  await open("board");
  await js("document.querySelector('.sort-btn').click()");
  await js("[...document.querySelectorAll('.sort-menu button')].find((b) => b.textContent.includes('Manual')).click()");
  await frames();
  const scrollTo = async (at) => {
    await js("const m = document.querySelector('main'); m.scrollTop = arguments[0] * (m.scrollHeight - m.clientHeight)", at);
    await frames();
  };
  // The page's drag events, as the web view sends them, without a pointer.
  const send = (selector, type) =>
    js(`document.querySelector(arguments[0]).dispatchEvent(new DragEvent(arguments[1], { bubbles: true, cancelable: true, dataTransfer: window.__dt ??= new DataTransfer(), clientX: 1, clientY: 1 }))`, selector, type);
  await scrollTo(0.5);
  const section = await js(`const m = document.querySelector('main').getBoundingClientRect();
    return [...document.querySelectorAll('.task-panel .note-section')].find((s) => s.getBoundingClientRect().top > m.top && s.querySelectorAll('article').length >= 3).querySelector('b').textContent;`);
  const id = (j) => `p${section.slice(-3)}-${j}`;
  await send(`[data-task-id="${id(0)}"]`, "dragstart");
  await frames();
  await scrollTo(1);
  assert.equal(await js(`return document.querySelector('[data-task-id="${id(0)}"]')?.className ?? null`), "note draggable dragging");
  assert.ok((await js("return document.querySelectorAll('.task-panel .note-section').length")) < 60);
  await scrollTo(0.5);
  await send(`[data-task-id="${id(2)}"]`, "dragover");
  await send(`[data-task-id="${id(2)}"]`, "drop");
  await send(`[data-task-id="${id(0)}"]`, "dragend");
  await frames();
  const order = await js(`return [...document.querySelector('[data-task-id="${id(2)}"]').closest('.notes').querySelectorAll('article')].map((a) => a.dataset.taskId)`);
  assert.deepEqual(order.slice(0, 3), [id(1), id(0), id(2)]);
});

test("a long list's rows are at their new places in the first frame after a sort: none slides there", async () => {
  // Even tasks high, odd ones low: sorting by priority keeps some rows in view at other places.
  const tasks = Array.from({ length: 120 }, (_, i) => ({
    id: `s${pad(i)}`, projectId: "home", title: `Row ${pad(i)}`, note: "", dueDate: "", priority: i % 2 ? "low" : "high", completed: false, createdAt: T0,
  }));
  // The drop of the test before is saved after a frame or two: a fresh page has no
  // save left to send but its first one, which must land before ours.
  await driver.navigate().refresh();
  await h.waitFor("the page's first save", () => js('return performance.getEntriesByName("tickwell-saved").length > 0'));
  const saved = await h.callBridge(driver, "save_data", { data: { ...workspace, tasks } });
  assert.ok(saved.ok, saved.error);
  await open("list");
  await js("document.querySelector('.sort-btn').click()");
  await js("[...document.querySelectorAll('.sort-menu button')].find((b) => b.textContent.includes('Manual')).click()");
  await frames();
  const before = await js("return [...document.querySelectorAll('.task-panel article')].slice(0, 6).map((a) => a.dataset.taskId)");
  assert.deepEqual(before, ["s000", "s001", "s002", "s003", "s004", "s005"]);
  await js("document.querySelector('.sort-btn').click()");
  // Where each mounted row is drawn, one frame after the choice, against its place in the list.
  const drawn = await driver.executeAsyncScript(`const done = arguments[0];
    [...document.querySelectorAll('.sort-menu button')].find((b) => b.textContent.includes('Priority')).click();
    requestAnimationFrame(() => {
      const list = document.querySelector('.tasks.windowed');
      const top = list.getBoundingClientRect().top;
      done([...list.querySelectorAll('article')].map((a) => [a.dataset.taskId, Math.round(a.getBoundingClientRect().top - top), parseFloat(a.style.top)]));
    });`);
  assert.deepEqual(drawn.slice(0, 4).map(([id]) => id), ["s000", "s002", "s004", "s006"]);
  for (const [id, at, place] of drawn) assert.equal(at, place, `${id} drawn at ${at}, placed at ${place}`);
});

test("a big board turned from grouped to one project's and back shows no stand-in where the view is, also scrolled down", async () => {
  const projects = ["a", "b", "c"].map((id) => ({ id, name: `Board ${id}`, description: "", color: "#32a981", createdAt: T0 }));
  const data = {
    projects,
    tasks: projects.flatMap((p, i) =>
      Array.from({ length: 120 + 20 * i }, (_, j) => ({
        // Project b: one tall card first, the rest alike; the others mixed.
        id: `${p.id}-${j}`, projectId: p.id, title: j === 0 ? long : `Card ${j}`, note: j === 0 || (i !== 1 && j % 4 === 0) ? "A note that takes a line." : "",
        dueDate: "", priority: i !== 1 && j % 3 === 0 ? "high" : "medium", completed: false, createdAt: T0,
      })),
    ),
    notes: [],
  };
  const saved = await h.callBridge(driver, "save_data", { data });
  assert.ok(saved.ok, saved.error);
  await open("board");
  await js("document.querySelector('.sort-btn').click()"); // earlier tests leave other orders
  await js("[...document.querySelectorAll('.sort-menu button')].find((b) => b.textContent.includes('Due date')).click()");
  await frames();
  // Points down the view's middle that land on a stand-in (a spacer of unmounted cards or sections).
  const gaps = () =>
    js(`const m = document.querySelector('main').getBoundingClientRect();
        const grid = document.querySelector('.task-panel [data-grid]').getBoundingClientRect();
        const out = [];
        for (let y = m.top + 2; y < m.bottom; y += 15) {
          const el = document.elementFromPoint(grid.left + 40, y);
          if (!el) continue;
          // A stand-in, or the grid itself below every card it holds (its padding aside).
          const below = el.matches('.task-panel .notes') && ![...el.querySelectorAll(':scope > article')].some((a) => a.style.position !== 'absolute' && a.getBoundingClientRect().bottom > y - 20);
          if (el.closest('.task-panel div[aria-hidden]') || below) out.push(Math.round(y));
        }
        return { out, cards: document.querySelectorAll('.task-panel article').length };`);
  const scope = async (selector, index) => {
    await js(`document.querySelectorAll(arguments[0])[arguments[1]].click()`, selector, index);
    await frames();
  };
  for (const at of [0, 0.4]) {
    for (const [selector, index] of [[".sidebar .project", 1], [".sidebar .nav", 0], [".sidebar .project", 2], [".sidebar .nav", 0]]) {
      await js("const m = document.querySelector('main'); m.scrollTop = arguments[0] * (m.scrollHeight - m.clientHeight)", at);
      await frames();
      await scope(selector, index);
      const seen = await gaps();
      assert.deepEqual(seen.out, [], `scrolled to ${at}, after ${selector} ${index}`);
      assert.ok(seen.cards > 0 && seen.cards < 80, `${seen.cards} cards mounted`);
    }
  }
  // Ticking off the tall first card moves it out of the mounted rows: the rest move up, with
  // nothing missing, and the page keeps its height (the rows below still stand in).
  await scope(".sidebar .project", 1);
  await js("document.querySelector('main').scrollTop = 0");
  await frames();
  assert.equal(await js("return document.querySelector('.task-panel article').dataset.taskId"), "b-0");
  const height = () => js("return document.querySelector('main').scrollHeight");
  const before = await height();
  await js("document.querySelector('.task-panel article .check').click()");
  await frames();
  assert.equal(await js("return document.querySelector('.task-panel article').dataset.taskId"), "b-1");
  assert.deepEqual((await gaps()).out, []);
  assert.equal(await height(), before);
});
