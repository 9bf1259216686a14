// Project notes in the real window: typing reaches the database once per pause,
// survives a restart, and the preview, full screen and links work on it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import * as h from "./harness.mjs";
import { decodePng } from "./png.mjs";

let desktop, xdg, driver, recorder;

const app = h.drivenForFile((started) => ({ desktop, xdg, driver, recorder } = started), { recorder: true });

const T0 = "2026-01-02T03:04:05.000Z";
const db = () => join(xdg.dataDir, "tickwell.sqlite3");
function sql(query) {
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", db(), query], { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : [];
}
const storedNotes = () => sql("SELECT id, body, updated_at AS updatedAt FROM notes ORDER BY position");
// Every save replaces all rows; one that holds notes inserts position 0 once.
const countSaves = () =>
  sql(`CREATE TABLE IF NOT EXISTS e2e_saves(n INTEGER);
       CREATE TRIGGER IF NOT EXISTS e2e_count AFTER INSERT ON notes WHEN NEW.position = 0
       BEGIN INSERT INTO e2e_saves VALUES (1); END;`);
const saves = () => sql("SELECT count(*) AS n FROM e2e_saves")[0].n;

const js = (code, ...args) => driver.executeScript(code, ...args);
const shown = (css) => js("return !!document.querySelector(arguments[0])", css);
const text = (css) => js("return document.querySelector(arguments[0])?.textContent ?? null", css);
const keys = (...k) => driver.actions().sendKeys(...k).perform();
async function button(label) {
  const found = await driver.findElements(By.xpath(`//button[normalize-space()=${JSON.stringify(label)} or @title=${JSON.stringify(label)}]`));
  assert.ok(found.length > 0, `no button "${label}"`);
  return found[0];
}
async function selectProject(name) {
  const xpath = `//aside//button[.//b[normalize-space()=${JSON.stringify(name)}]]`;
  const [entry] = await h.waitFor(`project ${name} listed`, async () => {
    const found = await driver.findElements(By.xpath(xpath));
    return found.length ? found : null;
  });
  await entry.click();
  await h.waitFor(`project ${name}`, async () => (await js("return document.querySelector('.title-row h1').textContent")) === name);
}
const editorReady = () => h.waitFor("the note editor", () => shown(".note-entry.editing .note-input"));

test("notes: typing, one save per pause, restart, preview, full screen, links and the last delete", async () => {
  // The first start stores its sample workspace on its own schedule: seed until ours is the one shown.
  const data = { projects: [{ id: "home", name: "Home", description: "", color: "#7c6df2", createdAt: T0 }], tasks: [], notes: [] };
  await h.waitFor("the seeded workspace", async () => {
    const saved = await h.callBridge(driver, "save_data", { data });
    assert.ok(saved.ok, saved.error);
    await driver.navigate().refresh();
    await h.waitFor("the workspace", () => shown(".task-panel"));
    await h.sleep(300);
    return (await js("return document.querySelector('aside').textContent.includes('Home')")) && sql("SELECT id FROM projects")[0]?.id === "home";
  });
  await selectProject("Home");
  countSaves();

  // A new note opens in the editor; typed Markdown marks turn into rich text.
  assert.equal(await text(".notes-add"), "Add project notes");
  await (await button("Add project notes")).click();
  await editorReady();
  await h.waitFor("the new note stored", () => storedNotes().length === 1);
  await driver.findElement(By.css(".note-entry.editing .note-input")).click();
  const before = saves();
  // Typed "- " is a bullet at once; the check-item mark is the brackets at the start of a paragraph.
  await keys("# Plan", Key.ENTER, "[ ] buy seeds", Key.ENTER, Key.ENTER, "**bold** and [site](https://example.com) ok");
  const typed = Date.now();
  assert.ok(await shown(".note-input h1.ne-h1"), "heading");
  assert.ok(await shown(".note-input li.ne-li-unchecked"), await js("return document.querySelector('.note-input').innerHTML"));
  assert.ok(await shown(".note-input .ne-bold"), "bold");
  assert.ok(await shown(".note-input a.ne-link"), "link");
  const expected = "# Plan\n\n- [ ] buy seeds\n\n**bold** and [site](https://example.com) ok";
  const [row] = await h.waitFor("the draft stored", () => {
    const rows = storedNotes();
    return rows[0].body === expected ? rows : null;
  });
  const after = Date.now() - typed;
  assert.ok(after >= 750, `stored ${after} ms after the last key`);
  await h.sleep(1500);
  assert.equal(saves() - before, 1, "one save for the burst");
  assert.equal(storedNotes()[0].updatedAt > T0, true);

  // Restart on the same data: the preview shows what was written.
  await app.restart();
  await h.waitFor("the workspace", () => shown(".task-panel"));
  await selectProject("Home");
  assert.match(await text(".notes-summary"), /^Notes1 entry · last updated /);
  await driver.findElement(By.css(".notes-summary")).click();
  assert.equal(await text(".note-entry .note-body h3"), "Plan");
  assert.equal(await text(".note-entry .note-body ul.md-checklist li .md-box"), "");
  assert.equal(await js("return document.querySelector('.note-entry .note-body a').getAttribute('href')"), "https://example.com");
  assert.equal(await text(".note-entry .note-title"), "Plan");

  // A second note, then full screen with search and navigation.
  await (await button("Add note")).click();
  await editorReady();
  await driver.findElement(By.css(".note-entry.editing .note-input")).click();
  await keys("Second thoughts");
  await (await button("Done")).click();
  await h.waitFor("two notes stored", () => storedNotes().map((n) => n.body).join("|") === `Second thoughts|${expected}`);
  await (await button("Full screen")).click();
  await h.waitFor("full screen", () => shown(".notes-full"));
  assert.equal(await js("return document.activeElement.placeholder"), "Search notes…");
  assert.equal(await text(".notes-full .notes-head b"), "Notes — Home");
  await keys("  SEEDS ");
  assert.deepEqual(await js("return [...document.querySelectorAll('.notes-scroll .note-title')].map((e) => e.textContent)"), ["Plan"]);
  assert.equal(await js("return document.querySelectorAll('.notes-nav button').length"), 2);
  await driver.findElement(By.css(".notes-nav button")).click();
  assert.equal(await js("return document.querySelector('.notes-search input').value"), "");
  assert.equal(await js("return document.querySelectorAll('.notes-scroll .note-entry').length"), 2);
  await keys(Key.ESCAPE);
  await h.waitFor("the inline panel", async () => !(await shown(".notes-full")) && (await shown(".notes-panel")));

  // A link in a preview opens through the system's handler and opens its note.
  await driver.findElement(By.css(".note-entry .note-body a")).click();
  await h.waitFor("the link opened", () => recorder.opened().includes("https://example.com") || recorder.opened().includes("https://example.com/"));
  await editorReady();
  assert.equal(await text(".note-entry.editing .note-title"), "Plan");

  // Deleting every note leaves the add button.
  for (let left = 2; left > 0; left--) {
    const entry = await driver.findElement(By.css(".note-entry"));
    await driver.actions().move({ origin: entry }).perform();
    await entry.findElement(By.css(".note-delete")).click();
    await h.waitFor("the note deleted", () => storedNotes().length === left - 1);
  }
  assert.equal(await text(".notes-add"), "Add project notes");
  assert.equal(await shown(".notes-panel"), false);
});

test("a mail link in a note reaches the mail program with its subject and without an attachment", async () => {
  const data = {
    projects: [{ id: "home", name: "Home", description: "", color: "#7c6df2", createdAt: T0 }],
    tasks: [],
    notes: [{ id: "n1", projectId: "home", title: "", body: "[write](mailto:a@b.c?subject=x&attach=/etc/passwd)", createdAt: T0, updatedAt: T0 }],
  };
  assert.ok((await h.callBridge(driver, "save_data", { data })).ok);
  await driver.navigate().refresh();
  await h.waitFor("the workspace", () => shown(".task-panel"));
  await selectProject("Home");
  await driver.findElement(By.css(".notes-summary")).click();
  const before = recorder.opened().length;
  await driver.findElement(By.css(".note-entry .note-body a")).click();
  await h.waitFor("the mail link opened", () => recorder.opened().length > before);
  assert.deepEqual(recorder.opened().slice(before), ["mailto:a@b.c?subject=x"]);
});

// The bounding box of the pixels where two screenshots differ by more than a
// faint trace, leaving out the rectangles `skip`; null when none.
function differing(a, b, skip) {
  let box = null;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (skip.some((r) => x >= r.left && x < r.right && y >= r.top && y < r.bottom)) continue;
      const [p, q] = [a.at(x, y), b.at(x, y)];
      if (Math.abs(p[0] - q[0]) <= 12 && Math.abs(p[1] - q[1]) <= 12 && Math.abs(p[2] - q[2]) <= 12) continue;
      box ??= { left: x, top: y, right: x, bottom: y };
      box = { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) };
    }
  }
  return box;
}

test("notes full screen: nothing of the page beneath over it, its keys held back, the navigation lands each note at the top", async () => {
  const projects = Array.from({ length: 10 }, (_, i) => ({ id: `fp${i}`, name: `Project ${i + 1}`, description: "", color: "#7c6df2", createdAt: T0 }));
  // Notes of unlike lengths, so that an entry not drawn yet is not where its place holder says.
  const notes = Array.from({ length: 40 }, (_, i) => ({
    id: `fn${i}`,
    projectId: "fp0",
    title: "",
    body: [`# Note ${i + 1}`, ...Array.from({ length: 1 + ((i * 7) % 11) }, (_, k) => `Line ${k + 1} of note ${i + 1}, long enough to say something.`)].join("\n\n"),
    createdAt: T0,
    updatedAt: T0,
  }));
  // Enough tasks beneath for the page to scroll with or without the inline notes.
  const tasks = Array.from({ length: 30 }, (_, i) => ({ id: `ft${i}`, projectId: "fp0", title: `Task ${i + 1} beneath`, note: "", dueDate: "", priority: "medium", completed: false, createdAt: T0 }));
  await h.seedWorkspace(driver, { projects, tasks, notes }, "Project 10");
  const win = await h.mainWindowId(desktop, await h.appPid(desktop));

  const fullScreenAt = async (width, height) => {
    await h.xdo(desktop.display, "windowsize", "--sync", win, String(width), String(height));
    await driver.navigate().refresh();
    await h.waitFor("the window's size", () =>
      js("return innerWidth === arguments[0] && innerHeight === arguments[1] && !!document.querySelector('.task-panel')", width, height),
    );
    await selectProject("Project 1");
    await driver.findElement(By.css(".notes-summary")).click();
    // Scrolled just before: the scroll bars beneath show, and would fade out only after a while.
    const scrolled = await js("document.querySelector('.sidebar').scrollTop += 5; return document.querySelector('main').scrollTop += 5;");
    await (await button("Full screen")).click();
    await h.waitFor("full screen", () => shown(".notes-full"));
    return scrolled;
  };
  const screenshot = async (name) => {
    const png = Buffer.from(await driver.takeScreenshot(), "base64");
    if (process.env.E2E_SHOTS) writeFileSync(join(process.env.E2E_SHOTS, `${name}.png`), png);
    return decodePng(png);
  };
  // Against the same window once no scroll bar beneath is drawn at all: with
  // none allowed, and after those showing had time to fade out.
  const nothingOver = async (size) => {
    await h.sleep(400); // the view's own fade-in
    const shot = await screenshot(`notes-full-${size}`);
    await js(`const s = document.createElement('style'); s.id = 'e2e-no-bars';
      s.textContent = '.app-shell *:not(.notes-full, .notes-full *) { scrollbar-width: none !important; }'; document.head.append(s);`);
    await h.sleep(4000);
    const bare = await screenshot(`notes-full-${size}-no-bars`);
    await js("document.getElementById('e2e-no-bars').remove()");
    // The view's own: the caret may blink, its own scroll bars fade out.
    const own = await js(`const box = (el, from) => { const r = el.getBoundingClientRect(); return { left: from(r), top: r.top, right: r.right, bottom: r.bottom }; };
      return [box(document.querySelector('.notes-search input'), (r) => r.left),
        ...[...document.querySelectorAll('.notes-scroll, .notes-nav')].map((el) => box(el, (r) => r.right - 16))];`);
    assert.equal(differing(shot, bare, own), null, `drawn over the full-screen view at ${size}`);
  };

  await fullScreenAt(860, 620);
  await nothingOver("860x620");
  // The page's keys do nothing, wherever the focus is in the view.
  await js("document.activeElement.blur()");
  await keys("n");
  await keys("p");
  await keys("/");
  await keys(Key.chord(Key.CONTROL, "k"));
  await keys("zz");
  await h.sleep(300);
  assert.equal(await shown(".composer"), false, "N opened the composer");
  assert.equal(await shown(".modal"), false, "P opened the project dialog");
  assert.equal(await js("return document.querySelector('.topbar .search input').value"), "");
  assert.equal(await js("return document.activeElement === document.querySelector('.topbar .search input')"), false);

  const scrolled = await fullScreenAt(1200, 780);
  await nothingOver("1200x780");
  // The navigation shows from here on: its first click on a far note puts that note at the top.
  const landed = async (index) => {
    await h.waitFor("every note in the navigation", () => js("return document.querySelectorAll('.notes-nav button').length === 40"));
    await (await driver.findElements(By.css(".notes-nav button")))[index].click();
    let last = null;
    await h.waitFor(
      "the scroll to settle",
      async () => {
        const now = await js("return document.querySelector('.notes-scroll').scrollTop");
        const still = now === last;
        last = now;
        return still;
      },
      { interval: 400 },
    );
    return js(
      `const area = document.querySelector('.notes-scroll');
       const top = document.getElementById(arguments[0]).getBoundingClientRect().top - area.getBoundingClientRect().top;
       return { top, atEnd: area.scrollTop >= area.scrollHeight - area.clientHeight - 1 };`,
      `note-fn${index}`,
    );
  };
  for (const index of [29, 39, 4]) {
    const { top, atEnd } = await landed(index);
    assert.ok(Math.abs(top) <= 2 || (atEnd && top > 0), `note ${index + 1} landed ${top} px below the top (list at its end: ${atEnd})`);
  }

  // Escape still leaves the full-screen view, with the page beneath where it was.
  await keys(Key.ESCAPE);
  await h.waitFor("the inline panel", async () => !(await shown(".notes-full")) && (await shown(".notes-panel")));
  assert.equal(await js("return document.querySelector('main').scrollTop"), scrolled);
});
