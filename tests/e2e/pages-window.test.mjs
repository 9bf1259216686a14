// The window's frame as a user meets it: the sidebar's footer within reach
// whatever the number of projects, questions asked in the page's own dialog,
// dialogs that keep the focus, and labels, scripts and emoji drawn as they should
// be, at the default and the smallest window size.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import * as h from "./harness.mjs";
import { decodePng } from "./png.mjs";

let desktop, xdg, driver, windowId;

h.drivenForFile(async (started) => {
  ({ desktop, xdg, driver } = started);
  windowId = await h.mainWindowId(desktop, await h.appPid(desktop));
});

const T0 = "2026-01-02T03:04:05.000Z";
const project = (id, name, over = {}) => ({ id, name, description: "", color: "#7c6df2", createdAt: T0, ...over });
const task = (id, projectId, title, over = {}) => ({
  id, projectId, title, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});
const projects = (n) => Array.from({ length: n }, (_, i) => project(`p${i}`, `Project ${i + 1}`));

const js = (code, ...args) => driver.executeScript(code, ...args);
const keys = (...k) => driver.actions().sendKeys(...k).perform();
const shown = (css) => js("return !!document.querySelector(arguments[0])", css);
const frames = () =>
  driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)))");
const db = () => join(xdg.dataDir, "tickwell.sqlite3");
const storedTitles = () =>
  JSON.parse(execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", db(), "SELECT title FROM tasks ORDER BY position"], { encoding: "utf8" }) || "[]").map((r) => r.title);

/** Stores `data` and shows it, in `theme`, at the current window size. */
async function seed(data, theme = "light") {
  // The pages store what they loaded once; that save must not land after ours.
  await h.waitFor("the pages' first save", () => js('return performance.getEntriesByName("tickwell-saved").length > 0'));
  const saved = await h.callBridge(driver, "save_data", { data });
  assert.ok(saved.ok, saved.error);
  await driver.get(`tickwell://localhost/index.html?theme=${theme}&view=list`);
  await h.waitFor("the task panel", () => shown(".task-panel"));
  await frames();
}

async function resize(size) {
  const [w, hgt] = size === "860x620" ? ["400", "300"] : ["1200", "780"]; // 400x300 is held at the smallest size
  await h.xdo(desktop.display, "windowsize", "--sync", windowId, w, hgt);
  await h.waitFor(`the page at ${size}`, async () => (await js("return innerWidth + 'x' + innerHeight")) === size);
}

/** Clicks at an element's centre with the real pointer, as a user would, without scrolling to it first. */
async function pointerClick(element) {
  const win = await h.windowGeometry(desktop, windowId);
  const [x, y] = await js("const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]", element);
  await h.xdo(desktop.display, "mousemove", String(Math.round(win.x + x)), String(Math.round(win.y + y)));
  await h.xdo(desktop.display, "click", "1");
}

const button = (text, scope = "") => driver.findElement(By.xpath(`//${scope}button[normalize-space()=${JSON.stringify(text)}]`));

test("the sidebar's footer is in view and clickable with 10 and 500 projects, at both sizes", async () => {
  for (const size of ["1200x780", "860x620"]) {
    await resize(size);
    for (const n of [10, 500]) {
      await seed({ projects: projects(n), tasks: [task("t1", "p0", "First")], notes: [] });
      const where = `${n} projects at ${size}`;
      const footer = await js(`return [...document.querySelectorAll('.side-footer button')].map((b) => {
          const r = b.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return [b.textContent.trim(), r.bottom <= innerHeight && r.top >= 0 && b.contains(hit)];
        })`);
      assert.deepEqual(footer, [["Data", true], ["Privacy", true], ["Terms", true], ["Support", true]], where);
      assert.equal(await js("return document.querySelector('.sidebar').scrollTop"), 0, where);
      // The list scrolls in its own place, down to the last project.
      await js("document.querySelector('.sidebar .projects').scrollTop = 1e6");
      const last = await js(`const b = [...document.querySelectorAll('.sidebar .project')].at(-1), r = b.getBoundingClientRect();
        return [b.textContent, b.contains(document.elementFromPoint(r.left + 20, r.top + r.height / 2))]`);
      assert.deepEqual(last, [`Project ${n}`, true], where);

      await pointerClick(await button("Data", "aside//"));
      await h.waitFor(`the settings dialog, ${where}`, () => js("return !!document.getElementById('settings-title')"));
      await keys(Key.ESCAPE);
      await h.waitFor("the settings dialog to close", async () => !(await shown(".backdrop")));
    }
  }
  await resize("1200x780");
});

test("deleting a task asks in the page, in its theme: Escape and Enter keep the task, yes removes it", async () => {
  const data = { projects: [project("home", "Home")], tasks: [task("a", "home", "Alpha"), task("b", "home", "Bravo")], notes: [] };
  for (const theme of ["light", "dark"]) {
    await seed(data, theme);
    await driver.findElements(By.css(".task-panel .task-body")).then((rows) => rows[1].click());
    await h.waitFor("the task dialog", () => shown("[role=dialog]"));
    const del = await button("Delete", "form//");
    for (const no of [Key.ESCAPE, Key.ENTER]) {
      await del.click();
      const question = await h.waitFor("the question", () => js("return document.querySelector('[role=alertdialog]')"));
      const seen = await js(`const q = arguments[0];
        return { modal: q.getAttribute('aria-modal'), title: document.getElementById(q.getAttribute('aria-labelledby')).textContent,
                 text: q.textContent, focused: document.activeElement.textContent, surface: getComputedStyle(q).backgroundColor }`, question);
      assert.equal(seen.title, "Delete \u201cBravo\u201d?");
      assert.doesNotMatch(seen.text, /JavaScript|tickwell:|localhost/);
      assert.deepEqual([seen.modal, seen.focused], ["true", "Cancel"], "modal, with the safe answer as the default");
      assert.equal(seen.surface, theme === "dark" ? "rgb(31, 38, 48)" : "rgb(255, 255, 255)");
      await keys(no);
      await h.waitFor("the question to go", async () => !(await shown("[role=alertdialog]")));
      assert.equal(await shown("[role=dialog]"), true, "the task dialog stays");
      assert.equal(await js("return document.activeElement.textContent"), "Delete", "the focus is back on Delete");
    }
    await h.sleep(300);
    assert.deepEqual(storedTitles(), ["Alpha", "Bravo"]);
    await del.click();
    await (await button("Delete task")).click();
    await h.waitFor("Bravo removed", () => JSON.stringify(storedTitles()) === '["Alpha"]');
    assert.equal(await shown(".backdrop"), false);
  }
});

test("Tab from each dialog's last control lands on its first, Shift+Tab back; the focus never leaves it, and returns to the opener", async () => {
  await seed({ projects: [project("home", "Home")], tasks: [task("a", "home", "Alpha")], notes: [] });
  const top = "const all = document.querySelectorAll('[role=dialog], [role=alertdialog]'); const d = all[all.length - 1];";
  const newProject = async () => {
    await js("document.activeElement.blur()");
    await keys("p");
    await h.waitFor("the project dialog", () => shown("[role=dialog]"));
    await keys("Garden"); // "Create project" is then the last control
  };
  const dialogs = [
    { name: "task", open: () => js("document.querySelector('.task-panel .task-body').click()"), first: "Close", last: "Save changes", title: "Keep the next step clear", stays: true, tabs: 12 },
    // Asked over the task dialog: Escape leaves that open, with the focus back on "Delete".
    { name: "question", open: async () => (await button("Delete", "form//")).click(), first: "Cancel", last: "Delete task", title: "Delete \u201cAlpha\u201d?", opener: "Delete", escapes: 2, tabs: 3 },
    { name: "project", open: newProject, first: "Close", last: "Create project", title: "Create a home for your tasks", tabs: 12 },
    ...["Privacy", "Support"].map((page) => ({ name: page, open: async () => (await button(page, "aside//")).click(), first: "Close", last: "Done", opener: page, tabs: 4 })),
    { name: "settings", open: async () => (await button("Data", "aside//")).click(), first: "Close", last: "Done", title: "Data & updates", opener: "Data", tabs: 14 },
  ];
  for (const d of dialogs) {
    await d.open();
    await h.waitFor(`the ${d.name} dialog`, () => js(`${top} return !!d && !d.getAnimations().length`));
    const about = await js(`${top} return [d.getAttribute('aria-modal'), document.getElementById(d.getAttribute('aria-labelledby'))?.textContent ?? null, d.contains(document.activeElement)]`);
    assert.equal(about[0], "true", d.name);
    if (d.title) assert.equal(about[1], d.title, d.name);
    else assert.ok(about[1], `${d.name} is labelled by its title`);
    assert.equal(about[2], true, `${d.name} has the focus when it opens`);

    // Round the dialog once and a bit: every stop is inside it.
    const label = `const a = document.activeElement; return a.getAttribute('aria-label') || a.textContent.trim();`;
    await js(`${top} window.stops = [];
      window.onStop = (e) => stops.push([d.contains(e.target) && e.target !== d, e.target.getAttribute('aria-label') || e.target.textContent.trim() || e.target.tagName]);
      document.addEventListener('focusin', onStop);`);
    await driver.actions().sendKeys(...Array(d.tabs).fill(Key.TAB)).perform();
    const seen = await js(`document.removeEventListener('focusin', onStop); ${top} return [stops, d.contains(document.activeElement)]`);
    const stops = seen[0].map(([inside, name]) => (assert.ok(inside, `${d.name}: Tab went to ${name}, outside the dialog`), name));
    assert.ok(seen[1], `${d.name}: the focus is still inside after ${stops.length} stops`);
    assert.ok(stops.includes(d.first) && stops.includes(d.last), `${d.name}: ${stops}`);

    await js(`${top} [...d.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent.trim()) === arguments[0]).focus()`, d.last);
    await keys(Key.TAB);
    assert.equal(await js(label), d.first, `${d.name}: Tab from "${d.last}"`);
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    assert.equal(await js(label), d.last, `${d.name}: Shift+Tab from "${d.first}"`);

    if (d.stays) continue; // the next one is asked over it
    const open = await js("return document.querySelectorAll('.backdrop').length");
    await keys(Key.ESCAPE);
    await h.waitFor(`the ${d.name} dialog to close`, async () => (await js("return document.querySelectorAll('.backdrop').length")) === open - 1);
    if (d.opener) assert.equal(await js(label), d.opener, `${d.name}: the focus went back to its opener`);
    if (d.escapes === 2) await keys(Key.ESCAPE);
    await h.waitFor("no dialog", async () => !(await shown(".backdrop")));
  }
});

test("a new scope starts at the top of the page", async () => {
  const data = {
    projects: [project("a", "Apples"), project("b", "Bananas")],
    tasks: ["a", "b"].flatMap((p) => Array.from({ length: 60 }, (_, i) => task(`${p}${i}`, p, `${p} ${i}`))),
    notes: [],
  };
  await seed(data);
  for (const next of ["Apples", "Bananas", "All tasks"]) {
    await js("document.querySelector('main').scrollTop = 1500");
    await frames();
    await (await driver.findElement(By.xpath(`//aside//button[.//b[normalize-space()=${JSON.stringify(next)}]]`))).click();
    await frames();
    assert.equal(await js("return document.querySelector('main').scrollTop"), 0, next);
    assert.equal(await js("return document.querySelector('.title-row h1').textContent"), next);
  }
});

/** Labels among the elements `css` finds that are drawn on more than one line, or cut off. */
const brokenLabels = (css) =>
  js(`return [...document.querySelectorAll(arguments[0])].flatMap((el) => {
      if (!el.getClientRects().length) return [];
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      let wrapped = false;
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(text);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        wrapped ||= tops.size > 1;
      }
      return wrapped || el.scrollWidth > el.clientWidth ? [el.textContent.trim()] : [];
    })`, css);

test("labels keep to one line at 860x620 with 1,000 tasks in scope; the sort menu's hint at both sizes", async () => {
  const data = {
    projects: [project("big", "Big project")],
    tasks: Array.from({ length: 1000 }, (_, i) => task(`t${i}`, "big", `Task ${i + 1}`, i % 3 ? {} : { completed: true, completedAt: T0 })),
    notes: [],
  };
  await resize("860x620");
  await seed(data);
  for (const scope of [".sidebar .nav", ".sidebar .project"]) {
    await js(`document.querySelector('${scope}').click()`);
    await frames();
    assert.equal(await js("return document.querySelector('.toolbar button span').textContent"), "1000");
    assert.deepEqual(await brokenLabels(".toolbar button, .sidebar .nav, .sidebar .project"), [], scope);
    // "Clear completed" is its icon here, named by its tooltip, and still inside the panel.
    const clear = await js(`const b = document.querySelector('.clear-done'), r = b.getBoundingClientRect(), p = document.querySelector('.toolbar').getBoundingClientRect();
      return [b.title, b.getAttribute('aria-label') ?? b.textContent.trim(), r.right <= p.right]`);
    assert.deepEqual(clear, ["Clear completed", "Clear completed", true], scope);
  }
  for (const size of ["860x620", "1200x780"]) {
    await resize(size);
    await js("document.querySelector('.sort-btn').click()");
    await h.waitFor("the sort menu", () => shown(".sort-menu"));
    assert.deepEqual(await brokenLabels(".sort-menu button, .sort-menu small"), [], size);
    assert.deepEqual(await brokenLabels(".toolbar-right > button, .sort-btn"), [], size);
    await js("document.querySelector('.sort-btn').click()");
  }
  assert.notEqual(await js("return getComputedStyle(document.querySelector('.clear-done span')).display"), "none", "the label is back at 1200x780");
});

test("right-to-left names and titles are right-aligned; emoji are drawn in colour; the information pages' text keeps clear of their scroll bar", async () => {
  const arabic = "شراء البذور للحديقة";
  await seed({
    projects: [project("ar", "مشروع الحديقة", { description: "كل ما يخص الحديقة" }), project("en", "Party")],
    tasks: [task("t1", "ar", arabic), task("t2", "en", "Order the cake 🎂"), task("t3", "en", "Send the invitations")],
    notes: [],
  });
  /** How far the text of `el` sits from its box's left and right edges. */
  const gaps = (css, index = 0) =>
    js(`const el = document.querySelectorAll(arguments[0])[arguments[1]], box = el.getBoundingClientRect();
        const range = document.createRange(); range.selectNodeContents(el); const t = range.getBoundingClientRect();
        return [Math.round(t.left - box.left), Math.round(box.right - t.right)];`, css, index);
  const rightAligned = async (what, css, index) => {
    const [left, right] = await gaps(css, index);
    assert.ok(right <= 1 && left > 20, `${what}: ${left}px from the left, ${right}px from the right`);
  };
  // The row's title against the row's text column.
  const row = (i) =>
    js(`const body = document.querySelectorAll('.task-panel .task-body')[arguments[0]], b = body.querySelector('b');
        const cs = getComputedStyle(body), box = body.getBoundingClientRect(), t = b.getBoundingClientRect();
        return [Math.round(t.left - box.left - parseFloat(cs.paddingLeft)), Math.round(box.right - parseFloat(cs.paddingRight) - t.right)];`, i);
  const [arLeft, arRight] = await row(0);
  assert.ok(arRight <= 1 && arLeft > 100, `Arabic title: ${arLeft}px from the left, ${arRight}px from the right`);
  assert.equal((await row(1))[0], 0, "a left-to-right title stays at the left");
  await rightAligned("the sidebar's project name", ".sidebar .project b", 0);

  // An emoji is drawn in colour: the cake's pixels are not all greys.
  const cake = await js(`const b = document.querySelectorAll('.task-panel .task-body b')[1], text = b.firstChild, at = text.data.indexOf('🎂');
      const range = document.createRange(); range.setStart(text, at); range.setEnd(text, at + 2);
      const r = range.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);`);
  const png = decodePng(Buffer.from(await h.screenshot(driver), "base64"));
  const scale = png.width / (await js("return innerWidth"));
  let coloured = 0;
  for (let y = cake[1]; y < cake[1] + cake[3]; y++) {
    for (let x = cake[0]; x < cake[0] + cake[2]; x++) {
      const [r, g, b] = png.at(Math.round(x * scale), Math.round(y * scale));
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured++;
    }
  }
  assert.ok(coloured > 20, `${coloured} coloured pixels in the emoji's ${cake[2]}x${cake[3]} box`);

  await js("document.querySelector('.sidebar .project').click()");
  await frames();
  await rightAligned("the heading's project name", ".title-row h1");
  await rightAligned("the project's description", ".title-row p");

  for (const page of ["Privacy", "Terms"]) {
    await (await button(page, "aside//")).click();
    await h.waitFor(`the ${page} page`, () => shown(".legal-copy"));
    // The scroll bar is drawn over the box's right edge.
    const clearance = await js(`const box = document.querySelector('.legal-copy'), r = box.getBoundingClientRect();
        const range = document.createRange(); range.selectNodeContents(box);
        const right = Math.max(...[...range.getClientRects()].map((t) => t.right));
        return [Math.round(r.right - right), box.scrollHeight > box.clientHeight];`);
    assert.ok(clearance[0] >= 12 && clearance[1], `${page}: the text ends ${clearance[0]}px from the scroll bar's edge`);
    await keys(Key.ESCAPE);
    await h.waitFor("the page to close", async () => !(await shown(".backdrop")));
  }
});
