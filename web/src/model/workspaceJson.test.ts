import { describe, expect, it, vi } from "vitest";
import type { AppData, Note, Priority, Project, Task } from "./types";
import { saveArgumentPieces } from "./workspaceJson";
import { migrateProjectNotes } from "./migrate";
import * as edit from "../state/editing";

// A small deterministic generator, so a failure names a seed that repeats it.
function rng(seed: number) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 2 ** 32;
  };
}

// Texts that JSON.stringify escapes or writes unusually.
const hostile = [
  "",
  "plain",
  'quote " and backslash \\',
  "line\nbreak\ttab\r\u0000\u001f\u007f",
  "emoji \u{1F600} and accents \u00e9\u00fc\u4e2d",
  "lone \ud800 surrogate \udfff",
  "\u2028\u2029 separators",
  "</script><!--",
  "x".repeat(300),
];

function generate(seed: number, projects: number, tasks: number, notes: number): AppData {
  const r = rng(seed);
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(r() * xs.length)];
  const text = () => pick(hostile) + (r() < 0.5 ? ` ${Math.floor(r() * 1e6)}` : "");
  const ps: Project[] = [];
  for (let i = 0; i < projects; i++) {
    const p: Project = { id: `project-${seed}-${i}`, name: text(), description: text(), color: "#ff6b4a", createdAt: "2026-01-01T00:00:00.000Z" };
    // Loaded projects carry `notes`, made ones do not; keep both shapes.
    if (r() < 0.5) p.notes = "";
    ps.push(p);
  }
  const ts: Task[] = [];
  for (let i = 0; i < tasks; i++) {
    const completed = r() < 0.3;
    const t: Task = {
      id: `task-${seed}-${i}`,
      projectId: pick(ps).id,
      title: text(),
      note: text(),
      dueDate: r() < 0.5 ? "" : "2026-03-04",
      priority: pick<Priority>(["low", "medium", "high"]),
      completed,
      createdAt: "2026-01-02T03:04:05.678Z",
    };
    // The native side sends null for an open task; reopened ones lack the key.
    if (completed) t.completedAt = "2026-02-02T00:00:00.000Z";
    else if (r() < 0.5) t.completedAt = null;
    ts.push(t);
  }
  const ns: Note[] = [];
  for (let i = 0; i < notes; i++) {
    ns.push({ id: `note-${seed}-${i}`, projectId: pick(ps).id, title: "", body: text(), createdAt: "", updatedAt: "2026-01-01T00:00:00.000Z" });
  }
  return { projects: ps, tasks: ts, notes: ns };
}

const decoder = new TextDecoder("utf-8", { fatal: true });
const encoder = new TextEncoder();
async function saveArgumentJson(ws: AppData): Promise<Uint8Array> {
  const pieces = await saveArgumentPieces(ws);
  const bytes = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) (bytes.set(p, at), (at += p.length));
  return bytes;
}

// Every text well-formed: a lone surrogate becomes U+FFFD.
const stringify = (value: unknown) => JSON.stringify(value, (_, v: unknown) => (typeof v === "string" ? v.toWellFormed() : v));

/** The argument as built, against JSON.stringify of the same value with well-formed texts, as text and as bytes. */
async function expectSameAsStringify(ws: AppData, what = "") {
  const bytes = await saveArgumentJson(ws);
  const expected = stringify({ data: ws });
  expect(decoder.decode(bytes) === expected, what).toBe(true);
  const want = encoder.encode(expected);
  let same = bytes.length === want.length;
  for (let i = 0; same && i < want.length; i++) same = bytes[i] === want[i];
  expect(same, what).toBe(true);
}

describe("saveArgumentPieces", () => {
  it.each([1, 2, 3, 4, 5])("equals JSON.stringify on generated workspace %i, also a second time", async (seed) => {
    const ws = generate(seed, 1 + (seed % 4), seed * 400, seed * 3);
    await expectSameAsStringify(ws);
    await expectSameAsStringify(ws);
  });

  it("equals JSON.stringify for empty lists, a missing list, extra keys and odd list items", async () => {
    const empty: AppData = { projects: [], tasks: [], notes: [] };
    const odd = {
      tasks: [undefined, null, 3, "t", [1, { a: undefined }]],
      projects: [],
      extra: { n: 1 },
      gone: undefined,
    } as unknown as AppData;
    const noNotes = { projects: [], tasks: [] } as unknown as AppData;
    for (const ws of [empty, odd, noNotes]) await expectSameAsStringify(ws);
  });

  it("stays equal to JSON.stringify through random edit sequences", async () => {
    for (const seed of [11, 12]) {
      const r = rng(seed);
      let ws = migrateProjectNotes(generate(seed, 4, 120, 10));
      for (let step = 0; step < 150; step++) {
        const anyTask = () => ws.tasks[Math.floor(r() * ws.tasks.length)];
        const anyProject = () => ws.projects[Math.floor(r() * ws.projects.length)];
        const anyNote = () => ws.notes[Math.floor(r() * ws.notes.length)];
        const choice = Math.floor(r() * 11);
        if (ws.projects.length === 0) ws = edit.addProject(ws, edit.makeProject({ name: "P", description: "", color: "#7c6df2" }));
        else if (choice === 0) ws = edit.addTask(ws, edit.makeTask(anyProject().id, { title: hostile[step % hostile.length], note: "n", dueDate: "", priority: "high" }));
        else if (choice === 1 && ws.tasks.length) ws = edit.toggleTaskDone(ws, anyTask().id);
        else if (choice === 2 && ws.tasks.length) ws = edit.saveTask(ws, { ...anyTask(), title: `edited ${step} \u{1F600}` });
        else if (choice === 3 && ws.tasks.length) ws = edit.deleteTask(ws, anyTask().id);
        else if (choice === 4 && ws.tasks.length > 1) ws = edit.moveTask(ws, anyTask().id, anyTask().id, r() < 0.5 ? "before" : "after", false);
        else if (choice === 5) ws = edit.updateProject(ws, anyProject().id, { name: "renamed\n", description: "\"d\"", color: "#32a981" });
        else if (choice === 6 && ws.tasks.length < 300) ws = edit.duplicateProject(ws, anyProject().id, `project-copy-${step}`);
        else if (choice === 7 && r() < 0.2) ws = edit.deleteProject(ws, anyProject().id);
        else if (choice === 8) ws = edit.createNote(ws, edit.makeNote(anyProject().id));
        else if (choice === 9 && ws.notes.length) ws = edit.setNoteBody(ws, anyNote().id, `# body ${step}\n- [ ] item`);
        else if (choice === 10 && ws.notes.length) ws = edit.removeNote(ws, anyNote().id);
        if (step % 50 === 49) ws = edit.removeTasks(ws, new Set(edit.completedInScope(ws, "all").slice(0, 2).map((t) => t.id)));
        await expectSameAsStringify(ws, `seed ${seed}, step ${step}`);
      }
    }
  }, 30000);

  it("after one change stringifies only the records around it", async () => {
    let ws = generate(8, 3, 5000, 0);
    await saveArgumentJson(ws);
    const spy = vi.spyOn(JSON, "stringify");
    try {
      for (const change of [
        (w: AppData) => edit.toggleTaskDone(w, w.tasks[2500].id),
        (w: AppData) => edit.addTask(w, edit.makeTask(w.projects[0].id, { title: "new", note: "", dueDate: "", priority: "low" })),
        (w: AppData) => edit.deleteTask(w, w.tasks[100].id),
      ]) {
        ws = change(ws);
        spy.mockClear();
        await saveArgumentJson(ws);
        expect(spy.mock.calls.length).toBeLessThan(600);
      }
    } finally {
      spy.mockRestore();
    }
    await expectSameAsStringify(ws);
  }, 30000);

  it("gives the thread back between slices while many records are encoded anew", async () => {
    const ws = generate(9, 2, 20000, 0);
    let ticks = 0;
    const timer = setInterval(() => ticks++, 0);
    try {
      const built = await saveArgumentJson(ws);
      expect(ticks).toBeGreaterThan(0);
      expect(decoder.decode(built) === stringify({ data: ws })).toBe(true);
    } finally {
      clearInterval(timer);
    }
  });

  it("writes a lone surrogate in any text as U+FFFD, never as an escape", async () => {
    const ws = generate(3, 1, 2, 1);
    ws.projects[0] = { ...ws.projects[0], name: "p\ud800", description: "d\udfff" };
    ws.tasks[0] = { ...ws.tasks[0], title: "\udc00t", note: "ok \u{1F600}", completedAt: "\ud83d" };
    ws.notes[0] = { ...ws.notes[0], body: "&#55296; read as \ud800", title: "\\ud800 typed" };
    const text = decoder.decode(await saveArgumentJson(ws));
    // No escape of a surrogate: a backslash, unless itself escaped, then "ud8" to "udf".
    expect(text).not.toMatch(/(?<!\\)(\\\\)*\\u[dD][89a-fA-F]/);
    const data = JSON.parse(text).data as AppData;
    expect([data.projects[0].name, data.projects[0].description]).toEqual(["p\ufffd", "d\ufffd"]);
    expect([data.tasks[0].title, data.tasks[0].note, data.tasks[0].completedAt]).toEqual(["\ufffdt", "ok \u{1F600}", "\ufffd"]);
    expect([data.notes[0].body, data.notes[0].title]).toEqual(["&#55296; read as \ufffd", "\\ud800 typed"]);
  });

  it("refuses in development to let a saved record change in place", async () => {
    const ws = generate(7, 1, 3, 0);
    await saveArgumentJson(ws);
    expect(() => {
      (ws.tasks[0] as { title: string }).title = "changed";
    }).toThrow(TypeError);
  });
});
