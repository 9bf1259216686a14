// Task views and editing in the real window: each step is checked in the
// saved database file, not in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import * as h from "./harness.mjs";

let desktop, xdg, driver;

h.drivenForFile((started) => ({ desktop, xdg, driver } = started));

const T0 = "2026-01-02T03:04:05.000Z";
const project = (id, name) => ({ id, name, description: "", color: "#7c6df2", createdAt: T0 });
const task = (id, projectId, over = {}) => ({
  id, projectId, title: id, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0, ...over,
});
const note = (id, projectId, body) => ({ id, projectId, title: "", body, createdAt: T0, updatedAt: "2026-02-03T00:00:00.000Z" });

function fixture() {
  return {
    projects: [project("home", "Home"), project("work", "Work")],
    tasks: [
      task("Alpha", "home"),
      task("Bravo", "home"),
      task("Charlie", "home"),
      task("Done one", "home", { completed: true, completedAt: T0 }),
      task("Done two", "work", { completed: true, completedAt: T0 }),
      task("Wrench", "work", { note: "tools" }),
    ],
    notes: [note("n1", "home", "# First"), note("n2", "home", "Second"), note("n3", "work", "Other")],
  };
}

const db = () => join(xdg.dataDir, "tickwell.sqlite3");
function sql(query) {
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", db(), query], { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : [];
}
// One statement, so one snapshot: three separate reads can straddle a save.
function stored() {
  const rows = (table, fields) =>
    `(SELECT json_group_array(json_object(${fields})) FROM (SELECT * FROM ${table} ORDER BY position))`;
  const [{ w }] = sql(`SELECT json_object(
    'projects', json(${rows("projects", "'id', id, 'name', name, 'description', description, 'color', color, 'createdAt', created_at")}),
    'tasks', json(${rows("tasks", "'id', id, 'projectId', project_id, 'title', title, 'note', note, 'completed', completed, 'completedAt', completed_at")}),
    'notes', json(${rows("notes", "'id', id, 'projectId', project_id, 'body', body, 'createdAt', created_at, 'updatedAt', updated_at")})
  ) AS w`);
  return JSON.parse(w);
}
const titles = (w) => w.tasks.map((t) => t.title);

/** Waits until the saved workspace passes `check` (an assertion); returns it. */
async function savedWhen(what, check) {
  let last;
  try {
    return await h.waitFor(what, () => {
      last = stored();
      check(last);
      return last;
    });
  } catch (error) {
    check(last ?? stored()); // the assertion's own message
    throw error;
  }
}

/** Stores `data` and reloads the pages on it. */
async function seed(data) {
  // The pages store what they loaded once; that save must not land after ours.
  await h.waitFor("the pages' first save", () => js('return performance.getEntriesByName("tickwell-saved").length > 0'));
  const saved = await h.callBridge(driver, "save_data", { data });
  assert.ok(saved.ok, saved.error);
  await driver.navigate().refresh();
  await h.waitFor("the task panel", () => driver.executeScript("return !!document.querySelector('.task-panel')"));
  await savedWhen("the seeded workspace", (w) => assert.deepEqual(titles(w), data.tasks.map((t) => t.title)));
}

const $ = (css) => driver.findElement(By.css(css));
const js = (code, ...args) => driver.executeScript(code, ...args);
const keys = (...k) => driver.actions().sendKeys(...k).perform();
const active = () => js("const a = document.activeElement; return a ? (a.placeholder || a.className || a.tagName) : null");
const shown = (css) => js("return !!document.querySelector(arguments[0])", css);
async function button(text, scope = "") {
  const found = await driver.findElements(By.xpath(`//${scope}button[normalize-space()=${JSON.stringify(text)}]`));
  assert.ok(found.length > 0, `no button "${text}"`);
  return found[0];
}
async function selectProject(name) {
  await driver.findElement(By.xpath(`//aside//button[.//b[normalize-space()=${JSON.stringify(name)}]]`)).click();
  await h.waitFor(`project ${name}`, async () => (await js("return document.querySelector('.title-row h1').textContent")) === name);
}
/** Answers the page's yes/no question, after checking its words: "Cancel", or the other button. */
async function answer(expected, accept) {
  const question = await h.waitFor("the question", () => js("return document.querySelector('[role=alertdialog]')"));
  assert.equal(await js("return document.getElementById(arguments[0].getAttribute('aria-labelledby')).textContent", question), expected);
  const buttons = await question.findElements(By.css("button"));
  assert.equal(await buttons[0].getText(), "Cancel");
  await buttons[accept ? 1 : 0].click();
  await h.waitFor("the question to close", async () => !(await shown("[role=alertdialog]")));
}

test("composer without projects: N, title, Enter, then the new project takes the task", async () => {
  await seed({ projects: [], tasks: [], notes: [] });
  await js("document.activeElement?.blur()");
  await keys("n");
  await h.waitFor("the composer", () => shown(".composer"));
  assert.equal(await active(), "What needs to get done?");
  await keys("Plan trip", Key.ENTER);
  await h.waitFor("the project dialog", () => shown(".modal"));
  assert.equal(await js("return document.querySelector('.modal-head small').textContent"), "New project");
  assert.equal(await active(), "e.g. Client launch");
  await keys("Holiday", Key.ENTER);

  const w = await savedWhen("project and task", (w) => assert.equal(w.tasks.length, 1));
  assert.deepEqual(w.projects.map((p) => [p.name, p.color]), [["Holiday", "#ff6b4a"]]);
  assert.deepEqual(w.tasks.map((t) => [t.title, t.projectId]), [["Plan trip", w.projects[0].id]]);
  assert.equal(await js("return document.querySelector('.title-row h1').textContent"), "Holiday");
  assert.equal(await shown(".composer"), false);

  // With a project at hand the task goes first and the new project last.
  await keys("p");
  await h.waitFor("the project dialog", () => shown(".modal"));
  await keys("Later", Key.ENTER);
  await savedWhen("second project", (w) => assert.deepEqual(w.projects.map((p) => [p.name, p.color]), [["Holiday", "#ff6b4a"], ["Later", "#7c6df2"]]));
  await keys("n");
  await keys("Second task", Key.ENTER);
  await savedWhen("second task first", (w) => assert.deepEqual(titles(w), ["Second task", "Plan trip"]));
});

test("Escape closes the dialog first and the composer second; Ctrl+K reaches the search from a dialog", async () => {
  await seed(fixture());
  await js("document.activeElement?.blur()");
  await keys("n");
  await keys("kept text");
  await $(".task-panel .task-body").click();
  await h.waitFor("the task dialog", () => shown(".modal"));
  assert.equal(await js("return document.activeElement.value"), "Alpha");

  await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
  assert.equal(await active(), "Search tasks...");
  assert.equal(await shown(".modal"), true);

  await keys(Key.ESCAPE);
  await h.waitFor("the dialog to close", async () => !(await shown(".modal")));
  assert.equal(await shown(".composer"), true);
  await keys(Key.ESCAPE);
  await h.waitFor("the composer to close", async () => !(await shown(".composer")));
  await keys("n");
  assert.equal(await js("return document.querySelector('.composer input').value"), "kept text");
  await keys(Key.ESCAPE);
});

test("N typed in the search field types the letter", async () => {
  await seed(fixture());
  await $(".topbar .search input").click();
  await keys("n");
  assert.equal(await js("return document.querySelector('.topbar .search input').value"), "n");
  assert.equal(await shown(".composer"), false);
  await keys(Key.BACK_SPACE);
});

test("deleting a task and clearing completed ask first, with the exact questions", async () => {
  await seed(fixture());
  await driver.findElements(By.css(".task-panel .task-body")).then((b) => b[1].click());
  await h.waitFor("the task dialog", () => shown(".modal"));
  await (await button("Delete")).click();
  await answer("Delete \u201cBravo\u201d?", false);
  assert.equal(await shown(".modal"), true);
  assert.ok(titles(stored()).includes("Bravo"));
  await (await button("Delete")).click();
  await answer("Delete \u201cBravo\u201d?", true);
  await savedWhen("Bravo removed", (w) => assert.deepEqual(titles(w), ["Alpha", "Charlie", "Done one", "Done two", "Wrench"]));
  assert.equal(await shown(".modal"), false);

  // Inside "Home" with the status "Active": only Home's completed task goes.
  await selectProject("Home");
  await (await button("Active", "div[@class='toolbar']//")).click();
  await (await button("Clear completed")).click();
  await answer("Remove 1 completed task?", false);
  assert.ok(titles(stored()).includes("Done one"));
  await (await button("Clear completed")).click();
  await answer("Remove 1 completed task?", true);
  await savedWhen("Home's completed task removed", (w) => assert.deepEqual(titles(w), ["Alpha", "Charlie", "Done two", "Wrench"]));
});

test("clearing completed in all tasks counts every project's", async () => {
  await seed(fixture());
  await (await button("Clear completed")).click();
  await answer("Remove 2 completed tasks?", true);
  await savedWhen("both removed", (w) => assert.deepEqual(titles(w), ["Alpha", "Bravo", "Charlie", "Wrench"]));
});

test("duplicating a project copies its open tasks and its notes; deleting removes tasks and notes", async () => {
  await seed(fixture());
  await selectProject("Home");
  await $(".title-row .menu-wrap button").click();
  await (await button("Duplicate project")).click();
  const w = await savedWhen("the copy", (w) => assert.equal(w.projects.length, 3));
  const copy = w.projects[2];
  assert.equal(copy.name, "Home copy");
  assert.notEqual(copy.id, "home");
  const before = fixture();
  assert.deepEqual(w.tasks.slice(0, 6).map((t) => t.id), before.tasks.map((t) => t.id));
  const copied = w.tasks.slice(6);
  assert.deepEqual(copied.map((t) => [t.title, t.projectId, t.completed]), [["Alpha", copy.id, 0], ["Bravo", copy.id, 0], ["Charlie", copy.id, 0]]);
  for (const t of copied) assert.match(t.id, /^task-\d+-[0-9a-z]{6}$/);
  assert.deepEqual(w.notes.slice(3).map((n) => [n.body, n.projectId, n.createdAt, n.updatedAt]), [
    ["# First", copy.id, T0, "2026-02-03T00:00:00.000Z"],
    ["Second", copy.id, T0, "2026-02-03T00:00:00.000Z"],
  ]);
  assert.equal(await js("return document.querySelector('.title-row h1').textContent"), "Home copy");

  // Delete the original: its tasks and notes go, the copy's stay.
  await selectProject("Home");
  await $(".title-row .menu-wrap button").click();
  await (await button("Delete project")).click();
  await answer("Delete \u201cHome\u201d and all its tasks?", false);
  assert.equal(stored().projects.length, 3);
  await (await button("Delete project")).click();
  await answer("Delete \u201cHome\u201d and all its tasks?", true);
  const after = await savedWhen("Home deleted", (w) => assert.deepEqual(w.projects.map((p) => p.name), ["Work", "Home copy"]));
  assert.deepEqual(titles(after), ["Done two", "Wrench", "Alpha", "Bravo", "Charlie"]);
  assert.deepEqual(after.notes.map((n) => n.body), ["Other", "# First", "Second"]);
  assert.equal(await js("return document.querySelector('.title-row h1').textContent"), "All tasks");
});

async function windowOrigin() {
  return h.windowGeometry(desktop, await h.mainWindowId(desktop, await h.appPid(desktop)));
}

test("drag Alpha below Charlie in manual order with real mouse moves", async () => {
  await seed(fixture());
  await selectProject("Home");
  await $(".sort-btn").click();
  await $(".sort-menu button:nth-child(4)").click();
  await h.waitFor("manual order", () => js("return document.querySelector('.sort-btn').textContent === 'Manual'"));
  const win = await windowOrigin();
  const [from, to] = await js(`
    const rows = [...document.querySelectorAll('.task-panel article')];
    const at = (el, fy) => { const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height * fy]; };
    return [at(rows[0], 0.5), at(rows[2], 0.8)];`);
  const move = (p) => h.xdo(desktop.display, "mousemove", String(Math.round(win.x + p[0])), String(Math.round(win.y + p[1])));
  await move(from);
  await h.xdo(desktop.display, "mousedown", "1");
  // Paced like a hand: the desktop's drag protocol answers each move before the next.
  for (let k = 1; k <= 20; k++) {
    await move([from[0], from[1] + ((to[1] - from[1]) * k) / 20]);
    await h.sleep(30);
  }
  await h.waitFor("the drop mark", () => shown(".task.drop-after"));
  // One more small move lets the desktop's drag protocol settle on the target before the release.
  await move([to[0] + 2, to[1]]);
  await h.sleep(300);
  await h.xdo(desktop.display, "mouseup", "1");
  await savedWhen("Alpha after Charlie", (w) => assert.deepEqual(titles(w), ["Bravo", "Charlie", "Alpha", "Done one", "Done two", "Wrench"]));
  assert.equal(await js("return document.querySelectorAll('.dragging, .drop-before, .drop-after').length"), 0);
  // Put the stored order back for the tests after this one.
  await $(".sort-btn").click();
  await js("document.querySelectorAll('.sort-menu button')[0].click()");
});

test("the hotkey opens a closed composer with its text kept and the title focused", async () => {
  await seed(fixture());
  await js("document.activeElement?.blur()");
  await keys("n");
  await keys("Remember milk");
  await (await button("Cancel", "form[@class='composer']//")).click();
  assert.equal(await shown(".composer"), false);
  await h.xdo(desktop.display, "key", "--clearmodifiers", "ctrl+shift+k");
  await h.waitFor("the composer", () => shown(".composer"));
  assert.equal(await js("return document.querySelector('.composer input').value"), "Remember milk");
  assert.equal(await active(), "What needs to get done?");
});

test("project colours that are not plain colours draw the neutral grey, fetch nothing, and stay stored as they were", async () => {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const beacon = `http://127.0.0.1:${server.address().port}/beacon`;
  try {
    const neutral = "rgb(138, 146, 158)";
    const cases = [
      ["url", `url(${beacon}/url)`, neutral],
      ["expression", `expression(fetch("${beacon}/expression"))`, neutral],
      ["var", "var(--x)", neutral],
      ["declarations", `red;background:url(${beacon}/declarations)`, neutral],
      ["short", "#3a7", "rgb(51, 170, 119)"],
      ["upper", "#7C6DF2", "rgb(124, 109, 242)"],
    ];
    const data = {
      projects: cases.map(([id, color]) => ({ ...project(id, id), color })),
      tasks: cases.map(([id]) => task(`task-${id}`, id)),
      notes: [],
    };
    await seed(data);
    const expected = cases.map(([, , drawn]) => drawn);
    const drawn = (css) => js("return [...document.querySelectorAll(arguments[0])].map((e) => getComputedStyle(e).backgroundColor)", css);
    // Sidebar squares and the list's project chips.
    assert.deepEqual(await drawn(".sidebar .project span"), expected);
    assert.deepEqual(await drawn(".task-panel em.project i"), expected);
    // The grouped board's section heads and the cards' edges.
    await driver.findElement(By.css("button[title='Board view']")).click();
    await h.waitFor("the board", () => shown(".note-section-head"));
    assert.deepEqual(await drawn(".note-section-head i"), expected);
    assert.deepEqual(
      await js("return [...document.querySelectorAll('article.note')].map((e) => getComputedStyle(e).borderLeftColor)"),
      expected,
    );
    // Each project's heading.
    for (const [id, , color] of cases) {
      await selectProject(id);
      assert.deepEqual(await drawn(".heading .eyebrow i"), [color], id);
    }
    await driver.findElement(By.css("button[title='List view']")).click();

    // A change is saved with every colour as it was.
    await h.waitFor("the task row", () => shown(".task-panel .check"));
    await $(".task-panel .check").click();
    const saved = await savedWhen("the change", (w) => assert.equal(w.tasks.filter((t) => t.completed).length, 1));
    assert.deepEqual(
      saved.projects.map((p) => p.color),
      data.projects.map((p) => p.color),
    );
    await h.sleep(300);
    assert.deepEqual(requests, []);
  } finally {
    server.close();
  }
});
