// The window, the served pages, the bridge, the capability check and the opener,
// on one driver-started app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop, xdg, session, driver, recorder;

before(async () => {
  desktop = await h.startDesktop();
  xdg = h.makeXdg();
  recorder = h.installUrlRecorder(xdg);
  session = await h.startDriver(desktop, xdg);
  driver = session.driver;
});

after(async () => {
  await session?.quit();
  desktop?.stop();
  xdg?.remove();
});

test("first start: the embedded page in a centred 1200x780 window that cannot shrink below 860x620", async () => {
  assert.equal(await driver.executeScript("return location.href"), "tickwell://localhost/index.html");
  assert.equal(await driver.getTitle(), "Tickwell");
  await h.waitFor("the pages to render", () => driver.executeScript("return document.getElementById('root').childElementCount > 0"));

  const id = await h.mainWindowId(desktop, await h.appPid(desktop));
  const g = await h.windowGeometry(desktop, id);
  assert.deepEqual([g.width, g.height], [1200, 780]);
  // Centred horizontally on the screen; vertically within the work area below the tray panel.
  assert.ok(Math.abs(g.x + g.width / 2 - desktop.width / 2) <= 2, `x centre of ${JSON.stringify(g)}`);
  assert.ok(Math.abs(g.y + g.height / 2 - desktop.height / 2) <= 40, `y centre of ${JSON.stringify(g)}`);

  await h.xdo(desktop.display, "windowsize", id, "400", "300");
  await h.waitFor("the resize to settle", async () => (await h.windowGeometry(desktop, id)).width !== 1200);
  const small = await h.windowGeometry(desktop, id);
  assert.deepEqual([small.width, small.height], [860, 620]);
});

test("app scheme: exact paths with their content type, real 404 elsewhere", async () => {
  const fetchStatus = (path) =>
    driver.executeAsyncScript(
      `const done = arguments[1];
       fetch(arguments[0]).then(async (r) => done([r.status, r.headers.get("content-type"), (await r.text()).length]),
                                (e) => done(["error", String(e), 0]));`,
      path,
    );
  const [status, type, length] = await fetchStatus("/index.html");
  assert.equal(status, 200);
  assert.match(type, /^text\/html/);
  assert.ok(length > 100);
  const script = await driver.executeScript("return document.querySelector('script[type=module]').getAttribute('src')");
  const [scriptStatus, scriptType] = await fetchStatus(script);
  assert.deepEqual([scriptStatus, scriptType.split(";")[0]], [200, "text/javascript"]);
  for (const path of ["/", "/missing.js", "/assets/", "/index.html/x", "/INDEX.HTML"]) {
    const [missing, , body] = await fetchStatus(path);
    assert.deepEqual([path, missing, body], [path, 404, 0]);
  }
});

test("bridge: version, unknown commands, and the capability check", async () => {
  assert.deepEqual(await h.callBridge(driver, "plugin:app|version"), { ok: true, value: "0.8.0" });
  assert.deepEqual(await h.callBridge(driver, "Load_Data"), { ok: false, error: "Command Load_Data not found" });
  for (const name of [
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|unregister_all",
    "plugin:window-state|save_window_state",
    "plugin:window-state|restore_state",
    "plugin:opener|open_path",
    "plugin:window|set_title",
    "plugin:window|close",
    "plugin:nothing|at_all",
  ]) {
    assert.deepEqual(await h.callBridge(driver, name, { accelerator: "Ctrl+K", title: "x", path: "/" }), {
      ok: false,
      error: `Command ${name} not allowed by ACL`,
    });
  }
  // A granted query still answers, and the window's title was not changed above.
  assert.deepEqual(await h.callBridge(driver, "plugin:window|title"), { ok: true, value: "Tickwell" });
  // The program's own commands pass the check (whatever they answer).
  const own = await h.callBridge(driver, "get_sync_state");
  assert.ok(own.ok || !own.error.includes("not allowed by ACL"), JSON.stringify(own));
});

test("events reach listening pages only, and unlisten stops them", async () => {
  const received = await driver.executeAsyncScript(`
    const done = arguments[0];
    const seen = [];
    const T = window.__TICKWELL__;
    (async () => {
      const id = await T.listen("e2e-ping", (e) => seen.push(e.payload));
      await T.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 1 } });
      await new Promise((r) => setTimeout(r, 100));
      await T.unlisten("e2e-ping", id);
      await T.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 2 } });
      await new Promise((r) => setTimeout(r, 100));
      done(seen);
    })().catch((e) => done(String(e)));`);
  assert.deepEqual(received, [{ n: 1 }]);
});

test("opener: web and mail addresses open outside, other schemes are refused", async () => {
  assert.deepEqual(await h.callBridge(driver, "plugin:opener|open_url", { url: "https://example.org/a?b=1" }), { ok: true, value: null });
  assert.deepEqual(await h.callBridge(driver, "plugin:opener|open_url", { url: "mailto:help@example.org" }), { ok: true, value: null });
  const refused = await h.callBridge(driver, "plugin:opener|open_url", { url: "file:///etc/passwd" });
  assert.equal(refused.ok, false);
  await h.waitFor("both addresses to reach the handler", () => recorder.opened().length >= 2);
  assert.deepEqual(recorder.opened().sort(), ["https://example.org/a?b=1", "mailto:help@example.org"]);

  // Revealing a file opens its folder when no file manager answers on the session bus.
  assert.deepEqual(await h.callBridge(driver, "plugin:opener|reveal_item_in_dir", { path: recorder.log }), { ok: true, value: null });
  await h.waitFor("the folder to open", () => recorder.opened().some((u) => u === xdg.base || u === `file://${xdg.base}`));
  const missing = await h.callBridge(driver, "plugin:opener|reveal_item_in_dir", { path: `${xdg.base}/nothing-here` });
  assert.equal(missing.ok, false);
});

test("links for a new window open outside; the window never leaves its pages", async () => {
  const before = recorder.opened().length;
  await driver.executeScript(`
    const a = document.createElement("a");
    a.href = "https://example.org/blank"; a.target = "_blank"; a.id = "e2e-link"; a.textContent = "link";
    a.style = "position:fixed;left:10px;top:10px;z-index:99999;background:#fff;font-size:30px";
    document.body.append(a);`);
  await driver.findElement({ id: "e2e-link" }).click();
  await h.waitFor("the link to open outside", () => recorder.opened().length === before + 1);
  assert.equal(recorder.opened().at(-1), "https://example.org/blank");

  // Ctrl-click on an ordinary link is meant for a new window too.
  await driver.executeScript(`const a = document.getElementById("e2e-link"); a.removeAttribute("target"); a.href = "https://example.org/ctrl";`);
  const link = await driver.findElement({ id: "e2e-link" });
  await driver.actions().keyDown("\uE009").click(link).keyUp("\uE009").perform();
  await h.waitFor("the Ctrl-clicked link to open outside", () => recorder.opened().includes("https://example.org/ctrl"));

  await driver.executeScript(`location.href = "https://example.org/away"`);
  await driver.executeScript(`window.open("https://example.org/popup")`);
  await h.sleep(300);
  assert.equal(await driver.executeScript("return location.href"), "tickwell://localhost/index.html");
  assert.ok(!recorder.opened().includes("https://example.org/away"));
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  await driver.executeScript(`document.getElementById("e2e-link").remove()`);
});
