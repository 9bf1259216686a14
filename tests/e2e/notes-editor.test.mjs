// The note editor in the real window keeps every character it was not asked to
// change: notes opened and typed into are stored back with only the typing added.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import * as h from "./harness.mjs";

let xdg, driver;

h.drivenForFile((started) => ({ xdg, driver } = started));

const T0 = "2026-01-02T03:04:05.000Z";
const sql = (query) => {
  const out = execFileSync("sqlite3", ["-json", "-cmd", ".timeout 5000", join(xdg.dataDir, "tickwell.sqlite3"), query], { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : [];
};
const bodyOf = (id) => sql(`SELECT body FROM notes WHERE id = '${id}'`)[0]?.body;
const js = (code, ...args) => driver.executeScript(code, ...args);
// The notes list scrolls: bring the element into view first.
async function click(css) {
  const element = await driver.findElement(By.css(css));
  await js("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
}

// "¦" marks the end of the note's last text, where the caret goes.
const REFS = "&#99999999; &#55296; &#128512; and &amp;\n\nsecond paragraph¦";
const cases = [
  ["refs", REFS],
  ["heading-mark", "\\# not a heading¦"],
  ["numbered-stop", "1\\. not a list¦"],
  ["label", "[a\\[b](https://example.com) end¦"],
  ["code", "```\n  two spaces\n\ttab¦\n```"],
  ["nested", "1. a\n    3. b\n    4. c¦"],
  ["separators", "- a\u2028b\n- c\rd¦"],
];
const note = (id, marked, i) => ({ id, projectId: "refs", title: "", body: marked.replace("¦", ""), createdAt: T0, updatedAt: `2026-01-02T03:04:0${i}.000Z` });

test("opening a note and typing at its end stores the old text plus what was typed, references included", async () => {
  const data = {
    projects: [{ id: "refs", name: "Refs", description: "", color: "#7c6df2", createdAt: T0 }],
    tasks: [],
    notes: cases.map(([id, marked], i) => note(id, marked, i)),
  };
  // The first start stores its sample workspace on its own schedule: seed until ours is the one shown.
  await h.waitFor("the seeded workspace", async () => {
    const saved = await h.callBridge(driver, "save_data", { data });
    assert.ok(saved.ok, saved.error);
    await driver.navigate().refresh();
    await h.waitFor("the workspace", () => js("return !!document.querySelector('.task-panel')"));
    await h.sleep(300);
    return (await js("return document.querySelector('aside').textContent.includes('Refs')")) && bodyOf("refs") === data.notes[0].body;
  });
  await driver.findElement(By.xpath("//aside//button[.//b[normalize-space()='Refs']]")).click();
  await h.waitFor("the notes summary", () => js("return !!document.querySelector('.notes-summary')"));
  await driver.findElement(By.css(".notes-summary")).click();

  for (const [id, marked] of cases) {
    const body = marked.replace("¦", "");
    // The entries are listed in the workspace's order, the same as `cases`.
    const index = cases.findIndex(([c]) => c === id);
    await click(`.note-entry:nth-child(${index + 1}) .note-body`);
    await h.waitFor(`note ${id} in the editor`, () => js("return !!document.querySelector('.note-entry.editing .note-input')"));
    const shownText = await js("return document.querySelector('.note-entry.editing .note-input').innerText");
    if (id === "refs") {
      assert.match(shownText, /^&#99999999; &#55296; &#128512; and &amp;\n+second paragraph\n*$/);
    } else if (id === "separators") {
      assert.equal(await js("return document.querySelectorAll('.note-entry.editing .note-input li').length"), 2);
    }
    await click(".note-entry.editing .note-input");
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys("!").perform();
    await driver.findElement(By.xpath("//div[contains(@class,'note-actions')]//button[normalize-space()='Done']")).click();
    const expected = marked.replace("¦", "!");
    await h.waitFor(`note ${id} stored`, () => bodyOf(id) === expected, { timeout: 5000 }).catch(() => {
      assert.equal(bodyOf(id), expected, `note ${id} (was ${JSON.stringify(body)})`);
    });
  }
  // Every save went through: nothing unsaved is shown, and a reload reads the same bodies.
  assert.equal(await js("return document.body.textContent.includes('Changes are not saved')"), false);
  const stored = Object.fromEntries(cases.map(([id]) => [id, bodyOf(id)]));
  await driver.navigate().refresh();
  await h.waitFor("the workspace", () => js("return !!document.querySelector('.task-panel')"));
  await h.sleep(1500);
  for (const [id] of cases) assert.equal(bodyOf(id), stored[id]);
});
