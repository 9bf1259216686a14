// The window, the served pages, the bridge, the capability check and the opener,
// on one driver-started app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop, xdg, driver, recorder;

h.drivenForFile((started) => ({ desktop, xdg, driver, recorder } = started), { recorder: true });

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
  // Only a name that is exactly one of the ten runs; a line break in it does not split it.
  for (const name of ["save_data\n", "save_data\n{}", " save_data", "load_data "]) {
    assert.deepEqual(await h.callBridge(driver, name, { data: { projects: [], tasks: [] } }), {
      ok: false,
      error: `Command ${name} not found`,
    });
  }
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

test("bridge: large arguments cross by POST with the same answers, in order; other origins cannot post", async () => {
  // Non-ASCII text throughout, so the page holds the argument as a 16-bit string.
  const project = { id: "p-1", name: "Wörk ✓", description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" };
  const tasks = Array.from({ length: 400 }, (_, i) => ({
    id: `task-${i}`,
    projectId: "p-1",
    title: `Aufgabe ${i} — prüfen 🚀`,
    note: "Grüße ".repeat(40),
    dueDate: "",
    priority: "medium",
    completed: i % 3 === 0,
    createdAt: "2026-01-02T00:00:00.000Z",
    completedAt: i % 3 === 0 ? "2026-01-05T10:00:00.000Z" : null,
  }));
  const workspace = { projects: [project], tasks, notes: [] };
  assert.ok(JSON.stringify({ data: workspace }).length > 64 * 1024);

  // Counts the bridge's POSTs (the page's own fetch, which the bridge calls).
  await driver.executeScript(`
    const fetch = window.fetch;
    window.__e2ePosts = 0;
    window.fetch = (url, init) => {
      if (String(url).endsWith("/__bridge/invoke")) window.__e2ePosts += 1;
      return fetch(url, init);
    };`);
  const posts = () => driver.executeScript("return window.__e2ePosts");
  const postsBefore = await posts();
  // A small call issued right after the large save must see the saved workspace.
  const [saved, loaded] = await driver.executeAsyncScript(
    `const [data, done] = arguments;
     const T = window.__TICKWELL__;
     const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
     Promise.all([settle(T.invoke("save_data", { data })), settle(T.invoke("load_data", { initialData: { projects: [], tasks: [] } }))]).then(done);`,
    workspace,
  );
  assert.deepEqual(saved, { ok: true, value: null });
  assert.deepEqual(loaded, { ok: true, value: workspace });
  assert.equal(await posts(), postsBefore + 1);

  // A prebuilt argument, as text or as UTF-8 bytes, is sent as it is by either transport; args are then ignored.
  const prebuilt = await driver.executeAsyncScript(
    `const [data, done] = arguments;
     const T = window.__TICKWELL__;
     const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
     const small = { projects: [data.projects[0]], tasks: data.tasks.slice(0, 2), notes: [] };
     const bytes = (value) => new TextEncoder().encode(JSON.stringify(value));
     (async () => [
       await settle(T.invoke("save_data", { data: null }, { argumentJson: JSON.stringify({ data: small }) })),
       await settle(T.invoke("load_data", {})),
       await settle(T.invoke("save_data", { data: null }, { argumentJson: bytes({ data: small }) })),
       await settle(T.invoke("load_data", {})),
       await settle(T.invoke("save_data", {}, { argumentJson: bytes({ data }) })),
       await settle(T.invoke("load_data", {})),
       await settle(T.invoke("save_data", { data }, { argumentJson: '{"data": null}' })),
     ])().then(done);`,
    workspace,
  );
  const small = { projects: [project], tasks: tasks.slice(0, 2), notes: [] };
  assert.deepEqual(prebuilt.slice(0, 6), [
    { ok: true, value: null },
    { ok: true, value: small },
    { ok: true, value: null },
    { ok: true, value: small },
    { ok: true, value: null },
    { ok: true, value: workspace },
  ]);
  assert.equal(prebuilt[6].ok, false);
  assert.match(prebuilt[6].error, /^invalid args `data` for command `save_data`: /);
  assert.equal(await posts(), postsBefore + 2);

  // Refusals come back as the bare text, the capability check included.
  const orphan = structuredClone(workspace);
  orphan.tasks[7].projectId = "nowhere";
  const refused = await h.callBridge(driver, "save_data", { data: orphan });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^Could not save task 'Aufgabe 7 — prüfen 🚀': /);
  const big = "ü".repeat(70 * 1024);
  assert.deepEqual(await h.callBridge(driver, "plugin:window|set_title", { title: big }), {
    ok: false,
    error: "Command plugin:window|set_title not allowed by ACL",
  });
  assert.deepEqual(await h.callBridge(driver, "no such cömmand", { big }), { ok: false, error: "Command no such cömmand not found" });
  // The POST transport carries the name as the message one does.
  assert.deepEqual(await h.callBridge(driver, "save_data\n", { data: workspace }), {
    ok: false,
    error: "Command save_data\n not found",
  });
  assert.equal(await posts(), postsBefore + 6);

  // The reserved path answers only a POST naming its command from our own page.
  const statuses = await driver.executeAsyncScript(
    `const done = arguments[0];
     const url = "tickwell://localhost/__bridge/invoke";
     const body = JSON.stringify({ data: { projects: [], tasks: [], notes: [] } });
     const status = (p) => p.then((r) => r.status, () => "error");
     Promise.all([
       status(fetch(url, { headers: { "X-Tickwell-Command": "load_data" } })),
       status(fetch(url, { method: "POST", body })),
     ]).then(done);`,
  );
  assert.deepEqual(statuses, [404, 404]);
  // A frame of another origin inside the page: neither a CORS request nor a plain form-like POST gets through.
  const foreign = await driver.executeAsyncScript(
    `const done = arguments[0];
     const frame = document.createElement("iframe");
     frame.sandbox = "allow-scripts";
     frame.srcdoc = \`<script>
       const url = "tickwell://localhost/__bridge/invoke";
       const body = JSON.stringify({ data: { projects: [], tasks: [], notes: [] } });
       const outcome = (p) => p.then((r) => r.type + " " + r.status, () => "error");
       Promise.all([
         outcome(fetch(url, { method: "POST", body, headers: { "X-Tickwell-Command": "save_data" } })),
         outcome(fetch(url, { method: "POST", body, mode: "no-cors" })),
       ]).then((r) => parent.postMessage(r, "*"));
     <\/script>\`;
     addEventListener("message", (e) => {
       if (e.source !== frame.contentWindow) return;
       frame.remove();
       done(e.data);
     });
     document.body.appendChild(frame);`,
  );
  assert.equal(foreign[0], "error");
  assert.ok(!foreign[1].endsWith(" 200"), foreign[1]);
  assert.deepEqual(await h.callBridge(driver, "load_data", { initialData: { projects: [], tasks: [] } }), {
    ok: true,
    value: workspace,
  });
});

test("bridge: an argument of many megabytes crosses in pieces and arrives whole; a failed piece fails only its call", async () => {
  await driver.manage().setTimeouts({ script: 120000 });
  const r = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const T = window.__TICKWELL__;
    // Multi-byte text throughout, so piece boundaries fall inside characters.
    const workspace = (label) => ({
      projects: [{ id: "p-1", name: "Wörk", description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" }],
      tasks: Array.from({ length: 12000 }, (_, i) => ({
        id: "task-" + i, projectId: "p-1", title: label + " " + i, note: "Grüße ✓ 🚀 ".repeat(60), dueDate: "",
        priority: "medium", completed: false, createdAt: "2026-01-02T00:00:00.000Z", completedAt: null,
      })),
      notes: [],
    });
    // Records each bridge POST's piece header and size; fault(n, init) may change or fail the n-th.
    const posts = [];
    let fault = () => {};
    const fetch = window.fetch;
    window.fetch = (url, init) => {
      if (!String(url).endsWith("/__bridge/invoke")) return fetch(url, init);
      posts.push([init.headers["X-Tickwell-Piece"] ?? null, init.body.length]);
      try {
        fault(posts.length, init);
      } catch (error) {
        return Promise.reject(error);
      }
      return fetch(url, init);
    };
    const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    (async () => {
      const out = {};
      const first = workspace("first ✓");
      const saved = await settle(T.invoke("save_data", { data: first }));
      const loaded = await T.invoke("load_data", {});
      out.whole = [saved, same(loaded, first), posts.splice(0)];

      // Bytes in parts of an odd size, so pieces are gathered from several parts.
      const second = workspace("second");
      const bytes = new TextEncoder().encode(JSON.stringify({ data: second }));
      const parts = [];
      for (let at = 0; at < bytes.length; at += 1000003) parts.push(bytes.subarray(at, at + 1000003));
      out.parts = [await settle(T.invoke("save_data", {}, { argumentJson: parts })), same(await T.invoke("load_data", {}), second)];
      posts.splice(0);

      const faults = [
        (n, init) => { if (n === 2) init.headers["X-Tickwell-Piece"] = "1 " + bytes.length; },
        (n) => { if (n === 2) throw new TypeError("Load failed"); },
      ];
      // The storage command behind a failed call runs, after it (it is held until then),
      // and a large reply after the refusal still reaches the page.
      out.faults = [];
      for (const f of faults) {
        fault = f;
        const failed = settle(T.invoke("save_data", { data: workspace("lost") }));
        const behind = settle(T.invoke("get_sync_state", {}));
        out.faults.push([await failed, (await behind).ok, posts.splice(0).length]);
        fault = () => {};
        out.faults.at(-1).push(same(await T.invoke("load_data", {}), second));
      }
      fault = () => {};
      window.fetch = fetch;
      return out;
    })().then(done, (e) => done(String(e)));`);
  assert.equal(typeof r, "object", String(r));
  const [saved, whole, pieces] = r.whole;
  assert.deepEqual([saved, whole], [{ ok: true, value: null }, true]);
  const total = pieces.reduce((n, [, size]) => n + size, 0);
  assert.ok(total > 8 << 20 && pieces.length > 2, `${total} bytes`);
  const piece = 4 << 20;
  assert.deepEqual(
    pieces,
    Array.from({ length: Math.ceil(total / piece) }, (_, i) => [`${i * piece} ${total}`, Math.min(piece, total - i * piece)]),
  );
  assert.deepEqual(r.parts, [{ ok: true, value: null }, true]);
  assert.deepEqual(r.faults, [
    [{ ok: false, error: "The call's argument could not be read" }, true, 2, true],
    [{ ok: false, error: "Load failed" }, true, 2, true],
  ]);
  // Nothing of the failed calls was saved.
  const db = join(xdg.dataDir, "tickwell.sqlite3");
  const stored = execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, "SELECT count(*) FROM tasks; SELECT title FROM tasks WHERE position = 11999"], { encoding: "utf8" });
  assert.equal(stored, "12000\nsecond 11999\n");
  // Later tests load a small workspace again.
  const small = { projects: [], tasks: [], notes: [] };
  assert.deepEqual(await h.callBridge(driver, "save_data", { data: small }), { ok: true, value: null });
});

test("bridge: a frame inside the page cannot call commands through the message handler", async () => {
  const target = join(xdg.base, "frame-export.json");
  const path = JSON.stringify({ path: target });
  // Each frame of the page sees the handler; what it sends must still be refused.
  const frameScript = `
    const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tickwell;
    const ask = (message) => port
      ? port.postMessage(message).then((v) => "answered: " + String(v).slice(0, 60), (e) => String(e && e.message))
      : Promise.resolve("no handler");
    Promise.all([
      ask("load_data\\n{}"),
      ask("export_backup\\n" + ${JSON.stringify(path)}),
      ask("export_backup\\n" + ${JSON.stringify(path)} + "\\n" + "0".repeat(64)),
      ask("plugin:app|version\\n{}"),
    ]).then((r) => parent.postMessage(r, "*"));`;
  const answers = await driver.executeAsyncScript(
    `const [script, done] = arguments;
     const frame = document.createElement("iframe");
     frame.sandbox = "allow-scripts";
     frame.srcdoc = "<script>" + script + "</" + "script>";
     addEventListener("message", function answered(e) {
       if (e.source !== frame.contentWindow) return;
       removeEventListener("message", answered);
       frame.remove();
       done(e.data);
     });
     document.body.appendChild(frame);`,
    frameScript,
  );
  // The handler's own answers, which the bridge reads: "!" and the error text.
  assert.deepEqual(answers, [
    "!Command load_data not allowed by ACL",
    "!Command export_backup not allowed by ACL",
    "!Command export_backup not allowed by ACL",
    "!Command plugin:app|version not allowed by ACL",
  ]);
  assert.equal(existsSync(target), false);
  // The page itself still reaches everything.
  assert.deepEqual(await h.callBridge(driver, "export_backup", { path: target }), { ok: true, value: null });
  assert.equal(existsSync(target), true);
});

test("bridge: resource ids beyond 32 bits are refused, not wrapped onto a small id", async () => {
  for (const rid of [2 ** 32, 2 ** 32 + 1, -1]) {
    assert.deepEqual(await h.callBridge(driver, "plugin:resources|close", { rid }), {
      ok: false,
      error: "invalid args `rid` for command `close`: expected a number from 0 to 4294967295",
    });
  }
  assert.deepEqual(await h.callBridge(driver, "plugin:resources|close", { rid: 2 ** 32 - 1 }), { ok: true, value: null });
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

  // A blank page in the top frame would leave the window empty and every call refused.
  for (const blank of ["about:blank", "about:srcdoc"]) {
    await driver.executeScript(`location.href = arguments[0]`, blank);
    await h.sleep(300);
    await h.waitFor(`the pages back after ${blank}`, async () => {
      const here = await driver.executeScript("return location.href + ' ' + !!window.__TICKWELL__");
      return here === "tickwell://localhost/index.html true";
    });
    assert.deepEqual(await h.callBridge(driver, "plugin:app|version"), { ok: true, value: "0.8.0" }, blank);
  }
});

test("a web process that dies is replaced and the pages come back, with the bridge", async () => {
  // Its own app: a page crash ends the driver's session, so the driver attaches through the inspector.
  const own = h.makeXdg();
  const inspectorPort = await h.freePort();
  const app = spawn(h.appBinary, ["--automation"], {
    env: h.appEnv(desktop, own, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }),
    stdio: "ignore",
  });
  const attach = () =>
    h.waitFor("a driver session on the pages", () =>
      h.attachDriver(desktop, own, inspectorPort, "return !!window.__TICKWELL__ && !!document.querySelector('.app-shell')").catch(() => null),
      { timeout: 60000 },
    );
  const webProcesses = () => h.webProcesses(app.pid);
  try {
    let session = await attach();
    // Marks the page, so that the old one is not taken for a new one.
    await session.driver.executeScript("window.__e2eOldPage = true");
    session.detach();
    const [web] = webProcesses();
    assert.ok(web, "the app's web process");
    process.kill(web, "SIGKILL");
    await h.waitFor("a new web process", () => webProcesses().some((pid) => pid !== web));
    session = await attach();
    try {
      assert.equal(await session.driver.executeScript("return location.href + ' ' + !!window.__e2eOldPage"), "tickwell://localhost/index.html false");
      assert.deepEqual(await h.callBridge(session.driver, "plugin:app|version"), { ok: true, value: "0.8.0" });
    } finally {
      session.detach();
    }
  } finally {
    app.kill("SIGKILL");
    own.remove();
  }
});
