import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { $getRoot, $getSelection, $isRangeSelection, type LexicalEditor } from "lexical";
import type { Note, Project } from "../model/types";
import { DRAFT_DELAY_MS, NotesPanel, RUN_LENGTH, formatNoteDate } from "./NotesPanel";
import { answerHandOver } from "../platform/handOver";

const project: Project = { id: "p1", name: "Garden", description: "", notes: "", color: "#ff6b4a", createdAt: "2026-01-01T00:00:00.000Z" };

function note(id: string, body: string, over: Partial<Note> = {}): Note {
  return { id, projectId: "p1", title: "", body, createdAt: "2026-03-04T10:00:00.000Z", updatedAt: "", ...over };
}

// The panel over a small live workspace, with every operation recorded.
function setup(initial: Note[]) {
  const calls = { add: vi.fn(), update: vi.fn<(id: string, body: string) => void>(), remove: vi.fn() };
  let nextId = 1;
  function Host() {
    const [notes, setNotes] = useState(initial);
    return (
      <NotesPanel
        project={project}
        notes={notes}
        onAdd={() => {
          const id = `new-${nextId++}`;
          calls.add(id);
          setNotes((list) => [note(id, ""), ...list]);
          return id;
        }}
        onUpdate={(id, body) => {
          calls.update(id, body);
          setNotes((list) => list.map((n) => (n.id === id ? { ...n, body } : n)));
        }}
        onDelete={(id) => {
          calls.remove(id);
          setNotes((list) => list.filter((n) => n.id !== id));
        }}
      />
    );
  }
  const view = render(<Host />);
  return { ...calls, view };
}

// The editor chunk is fetched once; after that the editor shows at once.
async function editorShown(): Promise<LexicalEditor> {
  await act(async () => {
    await import("./NoteEditor");
  });
  const root = document.querySelector(".note-input") as HTMLElement & { __lexicalEditor: LexicalEditor };
  expect(root).not.toBeNull();
  return root.__lexicalEditor;
}

async function type(editor: LexicalEditor, text: string) {
  for (const ch of text) {
    await act(async () =>
      editor.update(() => {
        const selection = $getSelection();
        if ($isRangeSelection(selection)) selection.insertText(ch);
        else $getRoot().selectEnd().insertText(ch);
      }),
    );
  }
}

const click = (el: Element) => act(async () => void fireEvent.click(el));
const button = (name: string) => screen.getByRole("button", { name });
const expand = () => click(document.querySelector(".notes-summary")!);
const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

beforeAll(async () => {
  await import("./NoteEditor");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("faces", () => {
  it("starts from the add button and opens a new note in the inline panel", async () => {
    const { add } = setup([]);
    expect(document.body.textContent).toBe("Add project notes");
    await click(button("Add project notes"));
    expect(add).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".notes-panel .notes-count")?.textContent).toBe("1 entry");
    await editorShown();
    expect(document.querySelector(".note-entry.editing .note-title")?.textContent).toBe("Empty note");
  });

  it("summarises the notes when collapsed", () => {
    setup([note("a", "x"), note("b", "y")]);
    expect(document.querySelector(".notes-summary span")?.textContent).toBe("2 entries");
    cleanup();
    setup([note("a", "x", { updatedAt: "2026-05-01T09:00:00.000Z" }), note("b", "y", { updatedAt: "2026-06-02T09:00:00.000Z" })]);
    expect(document.querySelector(".notes-summary span")?.textContent).toBe(`2 entries · last updated ${formatNoteDate("2026-06-02T09:00:00.000Z")}`);
  });

  it("shows titles, dates and empty notes in the inline list", async () => {
    setup([note("a", "## Plan\n- [x] dig", { createdAt: "not a date" }), note("b", "  \n ")]);
    await expand();
    const [first, second] = document.querySelectorAll(".note-entry");
    expect(first.querySelector(".note-date")?.textContent).toBe("");
    expect(first.querySelector(".note-title")?.textContent).toBe("Plan");
    expect(first.querySelector(".note-body h4")?.textContent).toBe("Plan");
    expect(second.querySelector(".note-title")?.textContent).toBe("Empty note");
    expect(second.querySelector(".note-body .note-empty")?.textContent).toBe("Click to write…");
    await click(button("Collapse"));
    expect(document.querySelector(".notes-summary")).not.toBeNull();
  });

  it("opens a note on Enter but not on the space bar", async () => {
    setup([note("a", "text")]);
    await expand();
    const body = document.querySelector(".note-body")!;
    fireEvent.keyDown(body, { key: " " });
    expect(document.querySelector(".note-entry.editing")).toBeNull();
    await act(async () => void fireEvent.keyDown(body, { key: "Enter" }));
    expect(document.querySelector(".note-entry.editing")).not.toBeNull();
  });

  it("returns to the add button when the last note is deleted in full screen", async () => {
    const { remove } = setup([note("a", "only")]);
    await expand();
    await click(button("Full screen"));
    expect(document.querySelector(".notes-full")).not.toBeNull();
    await click(button("Delete note"));
    expect(remove).toHaveBeenCalledWith("a");
    expect(document.body.textContent).toBe("Add project notes");
    await click(button("Add project notes"));
    expect(document.querySelector(".notes-full")).toBeNull();
    expect(document.querySelector(".notes-panel")).not.toBeNull();
  });
});

describe("the editor's code", () => {
  it("is fetched once notes are listed, so that the first note opened shows the editor at once", async () => {
    // A panel module that has not loaded the editor yet.
    vi.resetModules();
    const fresh = await import("./NotesPanel");
    render(<fresh.NotesPanel project={project} notes={[note("a", "alpha")]} onAdd={() => "b"} onUpdate={vi.fn()} onDelete={vi.fn()} />);
    await expand();
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 100));
      await import("./NoteEditor");
    });
    // No waiting here: with the code fetched the editor shows in the very rendering that opens the note.
    act(() => void fireEvent.click(document.querySelector(".note-body")!));
    expect(document.querySelector(".note-loading")).toBeNull();
    expect(document.querySelector(".note-entry.editing .note-input")).not.toBeNull();
  });
});

// Lists grow by one step per drawn frame, which a busy test run makes slow.
const growth = { timeout: 10000 };

describe("many notes", { timeout: 30000 }, () => {
  it("shows the first entries at once and the rest soon after; navigation reaches any of them", async () => {
    setup(Array.from({ length: 150 }, (_, i) => note(`m${i}`, `note ${i}`)));
    await expand();
    const count = () => document.querySelectorAll(".note-entry").length;
    expect(count()).toBeLessThan(150);
    await waitFor(() => expect(count()).toBe(150), growth);
    await click(button("Full screen"));
    expect(count()).toBeLessThan(150);
    Element.prototype.scrollIntoView = vi.fn();
    await waitFor(() => expect(document.querySelectorAll(".notes-nav button")).toHaveLength(150), growth);
    await click(document.querySelectorAll(".notes-nav button")[149]);
    expect(document.getElementById("note-m149")).not.toBeNull();
  });

  it("goes on growing when full screen is left while its first step is due but not yet drawn", async () => {
    setup(Array.from({ length: 150 }, (_, i) => note(`m${i}`, `note ${i}`)));
    await expand();
    const count = () => document.querySelectorAll(".note-entry").length;
    await waitFor(() => expect(count()).toBe(150), growth);
    const frames: FrameRequestCallback[] = [];
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation((frame) => frames.push(frame));
    await click(button("Full screen"));
    // In one go: the first step comes due and is queued, then the face changes before it is drawn.
    await act(async () => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      frames.splice(0).forEach((frame) => frame(0));
      vi.runOnlyPendingTimers();
      vi.useRealTimers();
      raf.mockRestore();
      fireEvent.click(button("Exit full screen"));
    });
    await waitFor(() => expect(count()).toBe(150), growth);
  });

  it("keeps an open editor far down the list through typing and its write; a search that moves it loses no text", async () => {
    // A note in the second group of runs.
    const k = RUN_LENGTH * RUN_LENGTH + 5;
    const { update } = setup(Array.from({ length: k + 5 }, (_, i) => note(`m${i}`, `note ${i}`)));
    await expand();
    await click(button("Full screen"));
    await waitFor(() => expect(document.getElementById(`note-m${k}`)).not.toBeNull(), growth);
    await click(document.querySelector(`#note-m${k} .note-body`)!);
    const editor = await editorShown();
    const input = document.querySelector(".note-input")!;
    await act(async () => void editor.update(() => void $getRoot().selectEnd()));
    await type(editor, "!");
    await act(() => new Promise((done) => setTimeout(done, DRAFT_DELAY_MS + 50)));
    expect(update.mock.calls).toEqual([[`m${k}`, `note ${k}!`]]);
    expect(document.querySelector(".note-input")).toBe(input);
    await type(editor, "?");
    // Focus goes to the search box first; the search then makes the note the first entry.
    fireEvent.blur(input);
    await act(async () => void fireEvent.change(screen.getByPlaceholderText("Search notes…"), { target: { value: `note ${k}` } }));
    expect(update.mock.calls.at(-1)).toEqual([`m${k}`, `note ${k}!?`]);
    expect(document.querySelector(".note-input")).not.toBe(input);
    await waitFor(() => expect(document.querySelector(".note-entry.editing .note-input")?.textContent).toBe(`note ${k}!?`));
  });

  it("goes on growing once typing pauses", async () => {
    setup(Array.from({ length: 150 }, (_, i) => note(`m${i}`, `note ${i}`)));
    await expand();
    const count = () => document.querySelectorAll(".note-entry").length;
    await click(document.querySelector(".note-body")!);
    const editor = await editorShown();
    expect(count()).toBeLessThan(150);
    await type(editor, "abc");
    await waitFor(() => expect(count()).toBe(150), growth);
    expect(document.querySelector(".note-entry.editing .note-input")?.textContent).toBe("note 0abc");
  });

  it("lists every note in the full-screen navigation in the end, whatever the search", async () => {
    setup(Array.from({ length: 250 }, (_, i) => note(`m${i}`, `note ${i}`)));
    await expand();
    await click(button("Full screen"));
    await act(async () => void fireEvent.change(screen.getByPlaceholderText("Search notes…"), { target: { value: "note 7" } }));
    const nav = () => [...document.querySelectorAll(".notes-nav button b")].map((b) => b.textContent);
    await waitFor(() => expect(nav()).toEqual(Array.from({ length: 250 }, (_, i) => `note ${i}`)), growth);
  });
});

describe("a long note", { timeout: 30000 }, () => {
  it("previews its first blocks at once and the whole text soon after, in order", async () => {
    const paragraphs = Array.from({ length: 120 }, (_, i) => `para ${i}`);
    setup([note("long", paragraphs.join("\n\n"))]);
    await expand();
    const shown = () => [...document.querySelectorAll(".note-body p")].map((p) => p.textContent);
    expect(shown().length).toBeGreaterThan(0);
    expect(shown().length).toBeLessThan(120);
    expect(shown()).toEqual(paragraphs.slice(0, shown().length));
    await waitFor(() => expect(shown()).toEqual(paragraphs), growth);
  });
});

describe("full screen", () => {
  const notes = [note("a", "Alpha **bold**"), note("b", "beta"), note("c", "Gamma")];

  it("searches the Markdown source, trimmed and case-insensitive, while the navigation lists every note", async () => {
    setup(notes);
    await expand();
    await click(button("Full screen"));
    const search = screen.getByPlaceholderText("Search notes…");
    expect(document.activeElement).toBe(search);
    expect(document.querySelector(".notes-head b")?.textContent).toBe("Notes — Garden");
    const shown = () => [...document.querySelectorAll(".notes-scroll [id^='note-']")].map((d) => d.id);
    fireEvent.change(search, { target: { value: "  GAMMA " } });
    expect(shown()).toEqual(["note-c"]);
    fireEvent.change(search, { target: { value: "**" } });
    expect(shown()).toEqual(["note-a"]);
    fireEvent.change(search, { target: { value: " nothing " } });
    expect(document.querySelector(".notes-none")?.textContent).toBe("No notes match “ nothing ”.");
    expect(document.querySelectorAll(".notes-nav button")).toHaveLength(3);
    // A navigation entry empties the search so its note can be shown.
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled(this.id, shown());
    };
    await click(document.querySelectorAll(".notes-nav button")[1]);
    expect((search as HTMLInputElement).value).toBe("");
    expect(scrolled.mock.calls).toEqual([["note-b", ["note-a", "note-b", "note-c"]]]);
  });

  it("leaves by Escape to the unfiltered inline list, writing the draft", async () => {
    const { update } = setup(notes);
    await expand();
    await click(button("Full screen"));
    await click(document.querySelector("#note-b .note-body")!);
    const editor = await editorShown();
    await type(editor, "!");
    fireEvent.change(screen.getByPlaceholderText("Search notes…"), { target: { value: "alpha" } });
    await act(async () => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(document.querySelector(".notes-full")).toBeNull();
    expect(document.querySelectorAll(".notes-list .note-entry")).toHaveLength(3);
    expect(update).toHaveBeenCalledTimes(1);
    expect(update).toHaveBeenCalledWith("b", "beta!");
    expect(document.querySelector(".note-entry.editing")).toBeNull();
    // The listener went with the full screen view.
    await act(async () => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(document.querySelector(".notes-panel")).not.toBeNull();
  });
});

describe("draft", () => {
  async function editing(notes: Note[]) {
    const calls = setup(notes);
    await expand();
    await click(document.querySelector(".note-body")!);
    const editor = await editorShown();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    return { ...calls, editor };
  }

  it("writes once, 800 ms after the last keystroke, the whole text", async () => {
    const { update, editor } = await editing([note("a", "Start")]);
    await act(async () => void editor.update(() => void $getRoot().selectEnd()));
    for (const ch of " more") {
      await type(editor, ch);
      await advance(DRAFT_DELAY_MS - 100);
    }
    expect(update).not.toHaveBeenCalled();
    await advance(99);
    expect(update).not.toHaveBeenCalled();
    await advance(1);
    expect(update.mock.calls).toEqual([["a", "Start more"]]);
    await advance(5 * DRAFT_DELAY_MS);
    expect(update).toHaveBeenCalledTimes(1);
  });

  it("writes nothing for a note opened and closed unchanged", async () => {
    const { update } = await editing([note("a", "__under__\n\n\n\nkept as written")]);
    await advance(2 * DRAFT_DELAY_MS);
    await click(button("Done"));
    expect(update).not.toHaveBeenCalled();
    expect(document.querySelector(".note-entry.editing")).toBeNull();
  });

  it("writes what was typed when the program is about to end, before the saves are waited for", async () => {
    const { update, editor } = await editing([note("a", "x")]);
    await type(editor, "y");
    const order: string[] = [];
    update.mockImplementation(() => void order.push("draft"));
    const remove = answerHandOver(async () => (order.push("settle"), true));
    try {
      const handOver = (globalThis as { __tickwellHandOver?: () => Promise<boolean> }).__tickwellHandOver!;
      expect(await handOver()).toBe(true);
      expect(update.mock.calls).toEqual([["a", "xy"]]);
      expect(order).toEqual(["draft", "settle"]);
    } finally {
      remove();
    }
  });

  it("writes what was typed when the panel is removed", async () => {
    const { update, editor, view } = await editing([note("a", "x")]);
    await type(editor, "y");
    view.unmount();
    expect(update.mock.calls).toEqual([["a", "xy"]]);
  });

  it("writes the draft on blur and when switching notes, and keeps it when another note is deleted", async () => {
    const { update, editor } = await editing([note("a", "one"), note("b", "two"), note("c", "three")]);
    await act(async () => void editor.update(() => void $getRoot().selectEnd()));
    await type(editor, "!");
    fireEvent.blur(document.querySelector(".note-input")!);
    expect(update.mock.calls).toEqual([["a", "one!"]]);
    await type(editor, "?");
    await click(document.querySelectorAll(".note-body")[0]);
    expect(update.mock.calls.at(-1)).toEqual(["a", "one!?"]);
    expect(document.querySelector(".note-entry.editing .note-title")?.textContent).toBe("two");
    await click(document.querySelectorAll(".note-delete")[2]);
    expect(document.querySelector(".note-entry.editing")).toBeNull();
    await advance(2 * DRAFT_DELAY_MS);
    expect(update).toHaveBeenCalledTimes(2);
  });

  it("writes the draft before adding a note", async () => {
    const { update, add, editor } = await editing([note("a", "one")]);
    await type(editor, "+");
    await click(button("Add note"));
    expect(update.mock.calls).toEqual([["a", "one+"]]);
    expect(add).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".note-entry.editing .note-title")?.textContent).toBe("Empty note");
  });
});
