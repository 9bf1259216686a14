// Replies of a megabyte and more through the page bridge of the real app.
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

test("a reply over a megabyte reaches the page whole, and the calls after it still answer", async () => {
  // Non-ASCII text throughout, so the reply is not a one-byte string on either side.
  const project = { id: "p-1", name: "Wörk ✓", description: "", notes: "", color: "#3b82f6", createdAt: "2026-01-01T00:00:00.000Z" };
  const tasks = Array.from({ length: 3000 }, (_, i) => ({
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
  const workspace = { projects: [project], tasks, notes: [] };
  assert.ok(new TextEncoder().encode(JSON.stringify(workspace)).length > 1 << 20);

  const replies = await driver.executeAsyncScript(
    `const [data, done] = arguments;
     const T = window.__TICKWELL__;
     const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
     const none = { projects: [], tasks: [] };
     (async () => {
       const saved = await settle(T.invoke("save_data", { data }));
       const first = await settle(T.invoke("load_data", { initialData: none }));
       const second = await settle(T.invoke("load_data", { initialData: none }));
       const small = await settle(T.invoke("get_sync_state"));
       done([saved, first, second, small]);
     })();`,
    workspace,
  );
  assert.deepEqual(replies.slice(0, 3), [
    { ok: true, value: null },
    { ok: true, value: workspace },
    { ok: true, value: workspace },
  ]);
  assert.deepEqual(replies[3], { ok: true, value: { folder: null, lastSeen: 0, remoteSavedAt: null, remoteDevice: null } });
});
