// Replies of a megabyte and more through the page bridge of the real app.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let driver;

const app = h.drivenForFile((started) => ({ driver } = started));

// Non-ASCII text throughout, so the reply is not a one-byte string unless the bridge makes it one.
function workspaceOf(count) {
  const project = { id: "p-1", name: "Wörk ✓", description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" };
  const tasks = Array.from({ length: count }, (_, i) => ({
    id: `task-${i}`,
    projectId: "p-1",
    title: `Aufgabe ${i} — prüfen 🚀`,
    note: "Grüße ".repeat(60),
    dueDate: "",
    priority: "medium",
    completed: i % 3 === 0,
    createdAt: "2026-01-02T00:00:00.000Z",
    completedAt: i % 3 === 0 ? "2026-01-05T10:00:00.000Z" : null,
  }));
  return { projects: [project], tasks, notes: [] };
}

// About 1.6 MB (one string), and about 11 MB (given in pieces of 4 MB, the last one short).
for (const count of [3000, 20000]) {
  test(`a reply of ${count} tasks reaches the page whole, and the calls after it still answer`, async () => {
    const workspace = workspaceOf(count);
    assert.ok(new TextEncoder().encode(JSON.stringify(workspace)).length > 1 << 20);

    // Compared in the page (keys in any order): only the verdicts come back through the driver.
    const replies = await driver.executeAsyncScript(
      `const [data, done] = arguments;
       const T = window.__TICKWELL__;
       const canon = (v) => Array.isArray(v) ? v.map(canon)
         : v && typeof v === "object" ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canon(v[k])])) : v;
       const text = JSON.stringify(canon(data));
       const verdict = (value) => value === null ? null : JSON.stringify(canon(value)) === text ? "same" : JSON.stringify(value).slice(0, 300);
       const settle = (p) => p.then((value) => ({ ok: true, value: verdict(value) }), (error) => ({ ok: false, error }));
       const none = { projects: [], tasks: [] };
       (async () => {
         const saved = await settle(T.invoke("save_data", { data }));
         // Two at once: their pieces cross side by side.
         const [first, second] = await Promise.all([
           settle(T.invoke("load_data", { initialData: none })),
           settle(T.invoke("load_data", { initialData: none })),
         ]);
         const small = await T.invoke("get_sync_state").then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
         done([saved, first, second, small]);
       })();`,
      workspace,
    );
    assert.deepEqual(replies.slice(0, 3), [
      { ok: true, value: null },
      { ok: true, value: "same" },
      { ok: true, value: "same" },
    ]);
    assert.deepEqual(replies[3], { ok: true, value: { folder: null, lastSeen: 0, remoteSavedAt: null, remoteDevice: null } });
  });
}

// The next start reads the stored 20,000 tasks ahead, as separate pieces that the
// page reads one by one: the workspace it shows, and saves back once, is whole.
test("a workspace read ahead at start reaches the page whole", async () => {
  await app.restart();
  await h.waitFor(
    "the first load's save",
    () => driver.executeScript(`return performance.getEntriesByName("tickwell-saved").length > 0`),
    { timeout: 60000 },
  );
  const verdict = await driver.executeAsyncScript(
    `const [data, done] = arguments;
     const canon = (v) => Array.isArray(v) ? v.map(canon)
       : v && typeof v === "object" ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canon(v[k])])) : v;
     window.__TICKWELL__.invoke("load_data", { initialData: { projects: [], tasks: [] } }).then(
       (value) => done(JSON.stringify(canon(value)) === JSON.stringify(canon(data)) ? "same" : JSON.stringify(value).slice(0, 300)),
       (error) => done("error: " + error));`,
    workspaceOf(20000),
  );
  assert.equal(verdict, "same");
  assert.equal(await driver.executeScript(`return document.querySelectorAll(".sidebar").length`), 1);
});

// WebKit cannot hand the app a Blob body (asking for its stream crashes the process),
// and nothing in the request tells one from bytes: only the bridge's own POSTs, which
// carry the window's key and bytes only, are read.
test("a POST of a Blob, a File or a FormData with a Blob is refused with an error, and the next call answers", async () => {
  const answers = await driver.executeAsyncScript(
    `const done = arguments[0];
     const json = JSON.stringify({ folder: "/tmp" });
     const form = new FormData();
     form.append("args", new Blob([json], { type: "application/json" }), "args.json");
     const bodies = {
       blob: new Blob([json], { type: "application/json" }),
       file: new File([json], "args.json", { type: "application/json" }),
       form,
       bytes: new TextEncoder().encode(json),
     };
     (async () => {
       const out = {};
       for (const [kind, body] of Object.entries(bodies)) {
         const response = await fetch("tickwell://localhost/__bridge/invoke", {
           method: "POST",
           body,
           referrerPolicy: "same-origin",
           headers: { "Content-Type": "application/json", "X-Tickwell-Command": "set_sync_folder", "X-Tickwell-Order": "0123 1" },
         });
         out[kind] = response.status + " " + (await response.text());
       }
       return out;
     })().then(done, (error) => done(String(error)));`,
  );
  const refused = "403 Command set_sync_folder not allowed by ACL";
  assert.deepEqual(answers, { blob: refused, file: refused, form: refused, bytes: refused });
  assert.deepEqual(await h.callBridge(driver, "get_sync_state"), {
    ok: true,
    value: { folder: null, lastSeen: 0, remoteSavedAt: null, remoteDevice: null },
  });
});
