import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { $createParagraphNode, $getRoot, $getSelection, $isRangeSelection, UNDO_COMMAND, type LexicalEditor, type TextNode } from "lexical";
import NoteEditor from "./NoteEditor";
import { NoteReader } from "./noteMarkdown";
import { linkAddress, notePieces } from "./transformers";

// jsdom lays nothing out and its ranges have no box; the editor asks for one to
// keep a focused selection in view.
if (typeof Range !== "undefined" && !("getBoundingClientRect" in Range.prototype)) {
  Object.defineProperty(Range.prototype, "getBoundingClientRect", {
    configurable: true,
    value: () => ({ x: 0, y: 0, top: 0, left: 0, bottom: 0, right: 0, width: 0, height: 0, toJSON: () => ({}) }),
  });
}

afterEach(cleanup);

function mount(markdown: string, noteId = "note-1") {
  const onChange = vi.fn<(readDraft: () => string) => void>();
  const onBlur = vi.fn();
  const props = { noteId, markdown, placeholder: "Write…", onChange, onBlur };
  const view = render(<NoteEditor {...props} />);
  const root = view.container.querySelector(".note-input") as HTMLElement & { __lexicalEditor: LexicalEditor };
  const editor = root.__lexicalEditor;
  const rerender = (markdown: string) => view.rerender(<NoteEditor {...props} markdown={markdown} />);
  return { editor, root, onChange, onBlur, rerender, container: view.container };
}

// Each step is its own update, committed before the next one, as keystrokes are.
async function step(fn: () => void) {
  await act(async () => fn());
}

type Reports = { mock: { calls: [() => string][] } };

/** The draft as the panel reads it after the latest reported change. */
function draft(onChange: Reports): string | undefined {
  return onChange.mock.calls.at(-1)?.[0]();
}

/** Nothing but the note's own text has been reported. */
function reportedOnly(onChange: Reports, text: string) {
  expect(onChange.mock.calls.map(([read]) => read()).filter((reported) => reported !== text)).toEqual([]);
}

async function typeAtEnd(editor: LexicalEditor, text: string) {
  for (const ch of text) {
    await step(() =>
      editor.update(() => {
        const selection = $getSelection();
        if ($isRangeSelection(selection)) selection.insertText(ch);
        else $getRoot().selectEnd().insertText(ch);
      }),
    );
  }
}

const selectEnd = (editor: LexicalEditor) => step(() => editor.update(() => void $getRoot().selectEnd()));
const undo = (editor: LexicalEditor) => step(() => void editor.dispatchCommand(UNDO_COMMAND, undefined));

describe("NoteEditor reporting", () => {
  it("reports nothing but the note's own text on loading, though the export would rewrite it", async () => {
    const { editor, onChange, root } = mount("__under__\n\n\n\nnext");
    expect(root.querySelector("strong.ne-bold")?.textContent).toBe("under");
    expect(root.querySelectorAll("p.ne-p")).toHaveLength(2);
    await selectEnd(editor);
    reportedOnly(onChange, "__under__\n\n\n\nnext");
  });

  it("reports the export after a change and the loaded text once it is undone", async () => {
    const { editor, onChange } = mount("__under__\n\n\n\nnext");
    await selectEnd(editor);
    await typeAtEnd(editor, "!");
    expect(draft(onChange)).toBe("**under**\n\nnext!");
    await undo(editor);
    expect(draft(onChange)).toBe("__under__\n\n\n\nnext");
  });

  it("writes an undo back after the draft was stored while the editor stayed open", async () => {
    const { editor, onChange, rerender } = mount("plain");
    await selectEnd(editor);
    await typeAtEnd(editor, " more");
    expect(draft(onChange)).toBe("plain more");
    // The panel stores the draft and passes the new body; the editor keeps its content.
    rerender("plain more");
    await undo(editor);
    expect(draft(onChange)).toBe("plain");
  });

  it("reads a capital X as unchecked and writes it back with an empty box", async () => {
    const { editor, onChange, root } = mount("- [X] upper\n- [x] lower");
    expect(root.querySelectorAll("li.ne-li-unchecked")).toHaveLength(1);
    expect(root.querySelectorAll("li.ne-li-checked")).toHaveLength(1);
    await selectEnd(editor);
    await typeAtEnd(editor, "!");
    expect(draft(onChange)).toBe("- [ ] upper\n- [x] lower!");
  });

  it("shows the placeholder for an empty note and reports the empty text", async () => {
    const { editor, onChange } = mount("");
    expect(screen.getByText("Write…").className).toBe("note-placeholder");
    await selectEnd(editor);
    await typeAtEnd(editor, "a");
    expect(draft(onChange)).toBe("a");
    await undo(editor);
    expect(draft(onChange)).toBe("");
  });

  it("writes highlight back with its marks and gives underline no form", async () => {
    const { editor, onChange, root } = mount("==lit== and text");
    expect(root.querySelector("mark")?.textContent).toBe("lit");
    await step(() =>
      editor.update(() => {
        const last = $getRoot().getLastDescendant() as TextNode;
        last.select(1, 4).formatText("underline");
      }),
    );
    const underlined = editor.getEditorState().read(() =>
      $getRoot()
        .getAllTextNodes()
        .filter((t) => t.hasFormat("underline"))
        .map((t) => t.getTextContent()),
    );
    expect(underlined).toEqual(["and"]);
    // The change has no Markdown form: the loaded text is reported.
    expect(draft(onChange)).toBe("==lit== and text");
  });

  it("turns typed Markdown marks into rich text", async () => {
    const { editor, root, onChange } = mount("");
    await selectEnd(editor);
    await typeAtEnd(editor, "# Title");
    expect(root.querySelector("h1.ne-h1")?.textContent).toBe("Title");
    expect(draft(onChange)).toBe("# Title");
  });

  it("gives a read list a fixed direction and each item its own, except an item holding a nested list", () => {
    const { root } = mount("- a\n    - b\n- c");
    const [top, nested] = root.querySelectorAll("ul");
    expect([top.dir, nested.getAttribute("dir")]).toEqual(["ltr", null]);
    expect([...root.querySelectorAll("li")].map((li) => li.getAttribute("dir"))).toEqual(["auto", null, "auto", "auto"]);
  });

  it("reports focus leaving the editing area", async () => {
    const { root, onBlur } = mount("x");
    fireEvent.blur(root);
    expect(onBlur).toHaveBeenCalledTimes(1);
  });
});

describe("a long note", { timeout: 30000 }, () => {
  // Every empty line here parts two blocks that must stay apart, or a line that must not join the one before.
  const blocks = (i: number) =>
    [
      `- a${i}`,
      `- b${i}`,
      `> quote ${i}`,
      `> another`,
      `3. three`,
      `4. four`,
      `- [ ] open`,
      `- [X] upper`,
      `- [x] done`,
      `a paragraph with **bold**, \\*escaped\\* and [a link](https://example.com/${i} "title")\nits second line`,
      `    - indented`,
      `\tTabbed`,
      `## heading ${i}`,
      `plain`,
    ].join("\n\n");
  const longNote = (lead: number, count: number) => `${"x".repeat(lead)}\n\n${Array.from({ length: count }, (_, i) => blocks(i)).join("\n\n")}`;

  it.each([
    [0, 30, 2],
    [37, 30, 2],
    [150, 30, 2],
    [400, 120, 3],
  ])("loads in pieces into what loading it whole gives, taking no input until all is in (lead %i, %i blocks)", async (lead, count, pieces) => {
    const text = longNote(lead, count);
    expect(notePieces(text, 2000, 24000)).toHaveLength(pieces);
    const { editor, onChange } = mount(text);
    expect(editor.isEditable()).toBe(false);
    expect(screen.getByRole("button", { name: "Bold (Ctrl+B)" })).toHaveProperty("disabled", true);
    await waitFor(() => expect(editor.isEditable()).toBe(true), { timeout: 10000 });
    expect(screen.getByRole("button", { name: "Bold (Ctrl+B)" })).toHaveProperty("disabled", false);
    const inPieces = JSON.stringify(editor.getEditorState().toJSON());
    await step(() =>
      editor.update(
        () => {
          const root = $getRoot().clear();
          const reader = new NoteReader(root);
          reader.$read(text.split("\n"));
          reader.$finish();
        },
        { discrete: true },
      ),
    );
    expect(JSON.stringify(editor.getEditorState().toJSON())).toBe(inPieces);
    expect(onChange).toHaveBeenCalledTimes(1);
    reportedOnly(onChange, text);
    // Shortcuts and undo were set up along the way.
    await step(() => editor.update(() => void $getRoot().append($createParagraphNode()).selectEnd()));
    await typeAtEnd(editor, "# end");
    expect(editor.getEditorState().read(() => $getRoot().getLastChild()?.getType())).toBe("heading");
    expect(draft(onChange)).toMatch(/\n\n# end$/);
    // Undoing all of it comes back to the whole note, never to a piece of it.
    for (let i = 0; i < 10 && draft(onChange) !== text; i++) await undo(editor);
    expect(draft(onChange)).toBe(text);
  });

  it("takes input in the frame that first shows its last piece", async () => {
    const { editor, root } = mount(`${longNote(0, 30)}\n\nTHE-END`);
    // What each frame shows: whether all of the note is in, and whether it takes input.
    const frames: [boolean, boolean][] = [];
    const look = () => {
      frames.push([root.textContent!.endsWith("THE-END"), root.getAttribute("contenteditable") === "true"]);
      if (!frames.at(-1)![0]) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    await waitFor(() => expect(frames.at(-1)?.[0]).toBe(true), { timeout: 10000 });
    expect(frames.at(-1)).toEqual([true, true]);
    expect(frames.slice(0, -1).every(([, editable]) => !editable)).toBe(true);
    expect(editor.isEditable()).toBe(true);
  });
});

describe("notePieces", () => {
  it.each([
    ["short", "a\n\nb", 10, ["a\n\nb"]],
    ["cut at the first line end from the size on", "aaa\nbbb\nccc\nddd", 3, ["aaa", "bbb", "ccc", "ddd"]],
    ["past the size", "aaa\nbbb\nccc\nddd", 4, ["aaa\nbbb", "ccc\nddd"]],
    ["inside a code block or a list too", "```\nx\n\ny\n```\n- a\n- b", 2, ["```", "x\n", "y\n```", "- a", "- b"]],
    ["never before an indented line", "- a\n    - b\n\tc\n- d\ne", 2, ["- a\n    - b\n\tc", "- d", "e"]],
    ["no line end at all", "a".repeat(20), 4, ["a".repeat(20)]],
  ])("%s", (_, text, size, pieces) => {
    expect(notePieces(text, size, size)).toEqual(pieces);
    expect(pieces.join("\n")).toBe(text);
  });
});

// "¦" marks the end of the note's last text, where typing goes.
describe("keeps every character it did not edit", () => {
  const cases: [string, string][] = [
    ["character references beyond Unicode, of a lone surrogate, of an emoji", "&#99999999; &#55296; &#128512;¦"],
    ["named and hexadecimal references", "&nbsp; &amp; &copy; &AElig; &Dcaron; &#X22; &#xcab;¦"],
    ["an escaped heading mark", "\\# x¦"],
    ["an escaped full stop after a number", "1\\. x¦"],
    ["an escaped quote mark", "\\> q¦"],
    ["escaped bullet marks and boxes", "\\- a\n\\+ b\n\\[ ] c¦"],
    ["an escaped mark on a later line of a paragraph", "one\n\\# two¦"],
    ["a backslash before a bracket in a link label", "[a\\[b](https://u.example)¦"],
    ["an escaped bracket that would start a link", "\\[a](https://u.example)¦"],
    ["brackets that pair up in a label", "[a [b] c](https://u.example \"t\")¦"],
    ["a code block's leading white space", "```\n  two\n\tand a tab¦\n```"],
    ["a code block with its language and an inner fence", "````js\n```\n  x¦\n````"],
    ["a code block closed by the end of the note", "```\n  open¦"],
    ["a code span of one space and of two", "a ` ` b `  ` end¦"],
    ["code spans holding backticks", "`` a`b `` and ` `` ` end¦"],
    ["a padded code span", "` a ` end¦"],
    ["a nested numbered list's start", "1. a\n    3. b\n    4. c¦"],
    ["a nested list of another kind and marker", "* a\n    1. b\n        + c¦"],
    ["emphasis inside and around link labels", "[*a*](https://u.example) [**b** c](https://u.example) **[d](https://u.example)** end¦"],
    ["formats side by side", "**bold** *it* ***both*** ~~gone~~ ==lit== `code` end¦"],
    ["equals signs that mark nothing", "a == b, x=1¦"],
    ["a hard line break of two spaces", "foo  \nbar¦"],
    ["item lines holding carriage returns and line separators", "- a\rb\n- c\u2028d\n- e\u2029f¦"],
    ["check items", "- [ ] open\n- [x] done¦"],
    ["blocks of every kind", "# h\n\n> q\n> r\n\n- a\n- b\n\n1. one\n2. two\n\npara¦"],
    ["empty lines around the text", "\n\nmiddle¦\n\n"],
  ];
  const type = async (markdown: string, ch: string) => {
    const { editor, onChange } = mount(markdown);
    await selectEnd(editor);
    await typeAtEnd(editor, ch);
    const text = draft(onChange);
    cleanup();
    return text;
  };
  it.each(cases)("%s", async (_, marked) => {
    const body = marked.replace("¦", "");
    const once = await type(body, "!");
    expect(once).toBe(marked.replace("¦", "!"));
    expect(await type(once!, "?")).toBe(marked.replace("¦", "!?"));
  });
});

describe("typed check items", () => {
  it.each([["- [ ] "], ["[ ] "], ["- [x] "], ["- [] "]])("%j at the start of a line makes one", async (typed) => {
    const { editor, root, onChange } = mount("- first");
    await selectEnd(editor);
    await step(() => void editor.update(() => void $getRoot().append($createParagraphNode()).selectEnd()));
    await typeAtEnd(editor, `${typed}task`);
    const checked = typed.includes("x");
    expect(root.querySelectorAll(checked ? "li.ne-li-checked" : "li.ne-li-unchecked")).toHaveLength(1);
    expect(draft(onChange)).toBe(`- first\n\n- [${checked ? "x" : " "}] task`);
  });
});

describe("a note that cannot be read", () => {
  it("shows its text as paragraphs and keeps the stored body until edited", async () => {
    const read = vi.spyOn(NoteReader.prototype, "$read").mockImplementation(() => {
      throw new Error("unreadable");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const { editor, root, onChange } = mount("# one\n- two");
      expect([...root.querySelectorAll("p.ne-p")].map((p) => p.textContent)).toEqual(["# one", "- two"]);
      expect(error).toHaveBeenCalledWith("note editor:", expect.any(Error));
      await selectEnd(editor);
      reportedOnly(onChange, "# one\n- two");
    } finally {
      read.mockRestore();
      error.mockRestore();
    }
  });
});

describe("toolbar", () => {
  const press = (label: string) => step(() => void fireEvent.click(screen.getByRole("button", { name: label })));

  it("turns any heading into a paragraph and a paragraph into a level-2 heading", async () => {
    const { editor, root, onChange } = mount("### three");
    await selectEnd(editor);
    expect(screen.getByRole("button", { name: "Heading" }).getAttribute("aria-pressed")).toBe("true");
    await press("Heading");
    expect(draft(onChange)).toBe("three");
    await press("Heading");
    expect(root.querySelector("h2.ne-h2")?.textContent).toBe("three");
  });

  it("switches a numbered list to bullets, then removes it", async () => {
    const { editor, onChange } = mount("1. one");
    await selectEnd(editor);
    await press("Bulleted list");
    expect(draft(onChange)).toBe("- one");
    await press("Bulleted list");
    expect(draft(onChange)).toBe("one");
  });

  it("links the selection through the link box, and only web and mail addresses", async () => {
    const { editor, onChange, container } = mount("word");
    await step(() => editor.update(() => void $getRoot().getFirstDescendant<TextNode>()?.select(0, 4)));
    const link = async (text: string) => {
      await press("Link");
      const box = container.querySelector(".notes-link-input") as HTMLInputElement;
      expect(box.placeholder).toBe("https://");
      fireEvent.change(box, { target: { value: text } });
      await step(() => void fireEvent.keyDown(box, { key: "Enter" }));
      expect(container.querySelector(".notes-link-input")).toBeNull();
    };
    await link("ftp://files");
    reportedOnly(onChange, "word");
    await link("example.com");
    expect(draft(onChange)).toBe("[word](https://example.com)");
  });

  it("closes the link box on Escape without linking", async () => {
    const { onChange, container } = mount("word");
    await press("Link");
    const box = container.querySelector(".notes-link-input") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "example.com" } });
    fireEvent.keyDown(box, { key: "Escape" });
    expect(container.querySelector(".notes-link-input")).toBeNull();
    reportedOnly(onChange, "word");
  });
});

describe("linkAddress", () => {
  it.each([
    ["example.com", "https://example.com"],
    ["  example.com/a?b  ", "https://example.com/a?b"],
    ["mailto:me@example.com", "mailto:me@example.com"],
    ["HTTP://X.ORG", "HTTP://X.ORG"],
    ["ftp://files", null],
    ["javascript:alert(1)", null],
    ["", null],
    ["   ", null],
  ])("%j → %j", (text, expected) => {
    expect(linkAddress(text)).toBe(expected);
  });
});
