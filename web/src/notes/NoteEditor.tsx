import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";
import {
  $getRoot,
  $getSelection,
  $isRangeSelection,
  $isRootOrShadowRoot,
  $createParagraphNode,
  $setSelection,
  FORMAT_TEXT_COMMAND,
  HISTORY_MERGE_TAG,
  type BaseSelection,
  type ElementNode,
  type EditorState,
  type EditorThemeClasses,
  type LexicalEditor,
  type TextFormatType,
} from "lexical";
import { LexicalComposer, type InitialConfigType } from "@lexical/react/LexicalComposer";
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { useLexicalEditable } from "@lexical/react/useLexicalEditable";
import { RichTextPlugin } from "@lexical/react/LexicalRichTextPlugin";
import { ContentEditable } from "@lexical/react/LexicalContentEditable";
import { LexicalErrorBoundary } from "@lexical/react/LexicalErrorBoundary";
import { HistoryPlugin } from "@lexical/react/LexicalHistoryPlugin";
import { ListPlugin } from "@lexical/react/LexicalListPlugin";
import { CheckListPlugin } from "@lexical/react/LexicalCheckListPlugin";
import { LinkPlugin } from "@lexical/react/LexicalLinkPlugin";
import { MarkdownShortcutPlugin } from "@lexical/react/LexicalMarkdownShortcutPlugin";
import { $createHeadingNode, $createQuoteNode, $isHeadingNode, $isQuoteNode, HeadingNode, QuoteNode } from "@lexical/rich-text";
import {
  INSERT_CHECK_LIST_COMMAND,
  INSERT_ORDERED_LIST_COMMAND,
  INSERT_UNORDERED_LIST_COMMAND,
  ListItemNode,
  ListNode,
  REMOVE_LIST_COMMAND,
} from "@lexical/list";
import { $isLinkNode, LinkNode, TOGGLE_LINK_COMMAND } from "@lexical/link";
import { CodeNode } from "@lexical/code-core";
import { $setBlocksType } from "@lexical/selection";
import { $findMatchingParent, $getNearestNodeOfType, mergeRegister } from "@lexical/utils";
import { Bold, Code, Heading, Italic, Link, List, ListChecks, ListOrdered, Quote } from "lucide-react";
import type { NoteEditorProps } from "./editorTypes";
import { linkAddress, notePieces, noteTransformers, registerCheckItemShortcut } from "./transformers";
import { NoteReader, $showAsText, $writeNote, registerListItemDirections } from "./noteMarkdown";
import { afterNextFrame } from "./frames";

export const noteEditorTheme: EditorThemeClasses = {
  paragraph: "ne-p",
  quote: "ne-quote",
  heading: { h1: "ne-h1", h2: "ne-h2", h3: "ne-h3", h4: "ne-h3", h5: "ne-h3", h6: "ne-h3" },
  list: {
    ul: "ne-ul",
    ol: "ne-ol",
    listitem: "ne-li",
    listitemChecked: "ne-li-checked",
    listitemUnchecked: "ne-li-unchecked",
    nested: { listitem: "ne-li-nested" },
  },
  link: "ne-link",
  text: { bold: "ne-bold", italic: "ne-italic", code: "ne-code", strikethrough: "ne-strike" },
  code: "ne-codeblock",
};

// Marks the updates that load a note, so the report listener skips them.
const LOAD_TAG = "note-load";
// A long note shows its start in the first frame; the rest follows in pieces
// of this size, one per frame, while the editor takes no input.
const FIRST_PIECE = 2000;
const NEXT_PIECE = 24000;

const initialConfig: InitialConfigType = {
  namespace: "tickwell-note",
  nodes: [HeadingNode, QuoteNode, ListNode, ListItemNode, LinkNode, CodeNode],
  theme: noteEditorTheme,
  onError: (error) => console.error("note editor:", error),
};

export default function NoteEditor({ noteId, markdown, placeholder, onChange, onBlur }: NoteEditorProps) {
  const [inPieces] = useState(() => notePieces(markdown, FIRST_PIECE, NEXT_PIECE).length > 1);
  // The framework sets this after the loader has run: a note that loads in
  // pieces starts out taking no input, and the loader lets it in at the end.
  const [config] = useState<InitialConfigType>(() => ({ ...initialConfig, editable: !inPieces }));
  // Such a note shows its first piece before the behaviours that only serve
  // input are set up: the loader adds them before the next piece.
  const [behaviours, setBehaviours] = useState(!inPieces);
  const addBehaviours = useCallback(() => flushSync(() => setBehaviours(true)), []);
  return (
    <LexicalComposer initialConfig={config}>
      <NotesToolbar />
      <ListItemDirections />
      <MarkdownLoader noteId={noteId} markdown={markdown} onChange={onChange} beforeNextPiece={addBehaviours} />
      <div className="note-wysiwyg" onBlur={onBlur}>
        <RichTextPlugin
          contentEditable={<ContentEditable className="note-input" aria-label="Note" />}
          placeholder={<div className="note-placeholder">{placeholder}</div>}
          ErrorBoundary={LexicalErrorBoundary}
        />
      </div>
      {behaviours ? (
        <>
          <HistoryPlugin />
          <ListPlugin />
          <CheckListPlugin />
          <LinkPlugin />
          <MarkdownShortcutPlugin transformers={noteTransformers} />
          <CheckItemShortcutPlugin />
        </>
      ) : null}
    </LexicalComposer>
  );
}

/** Empty lines before the first block and after the last, which the content does not hold. */
interface Edges {
  lead: string;
  trail: string;
}

function edgesOf(text: string): Edges {
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\n") start = i + 1;
    else if (c !== " " && c !== "\t") break;
  }
  if (start === text.length) return { lead: "", trail: "" };
  let end = text.length;
  for (let i = text.length - 1; i >= start; i--) {
    const c = text[i];
    if (c === "\n") end = i;
    else if (c !== " " && c !== "\t") break;
  }
  return { lead: text.slice(0, start), trail: text.slice(end) };
}

function ListItemDirections() {
  const [editor] = useLexicalComposerContext();
  useLayoutEffect(() => registerListItemDirections(editor), [editor]);
  return null;
}

function CheckItemShortcutPlugin() {
  const [editor] = useLexicalComposerContext();
  useEffect(() => registerCheckItemShortcut(editor), [editor]);
  return null;
}

function exportMarkdown(editor: LexicalEditor, edges: Edges, state: EditorState = editor.getEditorState()): string {
  const text = state.read(() => $writeNote($getRoot()), { editor });
  return text === "" ? text : edges.lead + text + edges.trail;
}

/** The note's text as loaded, and the content right after loading, whose export is `baselineMarkdown`. */
interface Loaded {
  text: string;
  edges: Edges;
  state: EditorState;
  baselineMarkdown: string | null;
}

function baselineOf(editor: LexicalEditor, loaded: Loaded): string {
  loaded.baselineMarkdown ??= exportMarkdown(editor, loaded.edges, loaded.state);
  return loaded.baselineMarkdown;
}

/**
 * Loads the note when the editor is created and when `noteId` changes, and
 * reports every content change. The draft it hands out is the export of the
 * content when read; an export equal to the one taken right after loading
 * reads as the text exactly as it was loaded, so a note that was changed and
 * changed back reads as its loaded text again, even when a draft of the change
 * was written in between.
 */
function MarkdownLoader({
  noteId,
  markdown,
  onChange,
  beforeNextPiece,
}: {
  noteId: string;
  markdown: string;
  onChange: (readDraft: () => string) => void;
  beforeNextPiece: () => void;
}) {
  const [editor] = useLexicalComposerContext();
  const markdownRef = useRef(markdown);
  markdownRef.current = markdown;
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const beforeNextPieceRef = useRef(beforeNextPiece);
  beforeNextPieceRef.current = beforeNextPiece;
  const loaded = useRef<Loaded | null>(null);

  useLayoutEffect(() => {
    const text = markdownRef.current;
    const edges = edgesOf(text);
    const [first, ...rest] = notePieces(text.slice(edges.lead.length, text.length - edges.trail.length), FIRST_PIECE, NEXT_PIECE);
    const tag = [LOAD_TAG, HISTORY_MERGE_TAG];
    loaded.current = null;
    let reader: NoteReader | null = null;
    let failed = false;
    // Each piece is whole lines; what a piece leaves open goes on in the next.
    const read = (piece: string, last: boolean) => {
      if (failed) return;
      const root = $getRoot();
      try {
        if (reader === null) {
          root.clear();
          reader = new NoteReader(root);
        }
        reader.$read(piece.split("\n"));
        if (last) reader.$finish();
      } catch (error) {
        // Never an empty editor whose first keystroke would replace the note.
        console.error("note editor:", error);
        failed = true;
        $showAsText(root, text);
      }
    };
    editor.update(() => read(first, rest.length === 0), { discrete: true, tag });
    let cancel = () => {};
    const done = () => {
      editor.setEditable(true);
      const current: Loaded = { text, edges, state: editor.getEditorState(), baselineMarkdown: null };
      loaded.current = current;
      // The baseline is taken from the loaded content once that has been
      // drawn, or at once by a read that comes first.
      cancel = afterNextFrame(() => baselineOf(editor, current));
    };
    const next = () => {
      beforeNextPieceRef.current();
      editor.update(() => read(rest.shift()!, rest.length === 0), { discrete: true, tag });
      if (rest.length > 0) {
        cancel = afterNextFrame(next);
        return;
      }
      // Input comes in with the last piece, so the frame that shows it takes keys.
      flushSync(() => editor.setEditable(true));
      done();
    };
    if (rest.length === 0) {
      done();
    } else {
      // Nothing may change the note before all of it is in.
      editor.setEditable(false);
      cancel = afterNextFrame(next);
    }
    return () => cancel();
  }, [editor, noteId]);

  useLayoutEffect(() => {
    // One export per content state, however often it is read.
    let exported: { state: EditorState; text: string } | null = null;
    const readDraft = (): string => {
      const current = loaded.current;
      if (current === null) return markdownRef.current;
      const state = editor.getEditorState();
      if (exported === null || exported.state !== state) {
        const text = exportMarkdown(editor, current.edges, state);
        exported = { state, text: text === baselineOf(editor, current) ? current.text : text };
      }
      return exported.text;
    };
    return editor.registerUpdateListener(({ dirtyElements, dirtyLeaves, prevEditorState, tags }) => {
      if (dirtyElements.size === 0 && dirtyLeaves.size === 0) return;
      if (tags.has(LOAD_TAG) || prevEditorState.isEmpty()) return;
      if (loaded.current === null) return;
      onChangeRef.current(readDraft);
    });
  }, [editor]);
  return null;
}

type Flag = "bold" | "italic" | "code" | "heading" | "quote" | "bullet" | "numbered" | "check" | "link";
type ToolbarState = Record<Flag, boolean>;

const NO_FLAGS: ToolbarState = {
  bold: false,
  italic: false,
  code: false,
  heading: false,
  quote: false,
  bullet: false,
  numbered: false,
  check: false,
  link: false,
};

function $readToolbarState(previous: ToolbarState): ToolbarState {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) return previous;
  const anchor = selection.anchor.getNode();
  const block = $isRootOrShadowRoot(anchor) ? anchor : anchor.getTopLevelElementOrThrow();
  const list = $getNearestNodeOfType(anchor, ListNode);
  const kind = list?.getListType();
  return {
    bold: selection.hasFormat("bold"),
    italic: selection.hasFormat("italic"),
    code: selection.hasFormat("code"),
    heading: $isHeadingNode(block),
    quote: $isQuoteNode(block),
    bullet: kind === "bullet",
    numbered: kind === "number",
    check: kind === "check",
    link: $findMatchingParent(anchor, $isLinkNode) !== null,
  };
}

function NotesToolbar() {
  const [editor] = useLexicalComposerContext();
  // Off while a long note is still coming in.
  const editable = useLexicalEditable();
  const [flags, setFlags] = useState<ToolbarState>(NO_FLAGS);
  const [linkBoxOpen, setLinkBoxOpen] = useState(false);
  const [linkText, setLinkText] = useState("");
  // The selection to link once the box has taken the focus.
  const savedSelection = useRef<BaseSelection | null>(null);

  useEffect(() => {
    // Without a text selection the flags stay as they were.
    let current = NO_FLAGS;
    const read = () => {
      const next = editor.getEditorState().read(() => $readToolbarState(current));
      // Most keystrokes change no flag: the toolbar then stays as drawn.
      if ((Object.keys(next) as Flag[]).some((flag) => next[flag] !== current[flag])) setFlags(next);
      current = next;
    };
    read();
    return mergeRegister(editor.registerUpdateListener(read));
  }, [editor]);

  const toggleBlock = useCallback(
    (flag: "heading" | "quote") => {
      editor.update(() => {
        const selection = $getSelection();
        if (!$isRangeSelection(selection)) return;
        const create = (): ElementNode =>
          flags[flag] ? $createParagraphNode() : flag === "heading" ? $createHeadingNode("h2") : $createQuoteNode();
        $setBlocksType(selection, create);
      });
    },
    [editor, flags],
  );

  const toggleList = useCallback(
    (flag: "bullet" | "numbered" | "check") => {
      if (flags[flag]) {
        editor.dispatchCommand(REMOVE_LIST_COMMAND, undefined);
        return;
      }
      const command =
        flag === "bullet" ? INSERT_UNORDERED_LIST_COMMAND : flag === "numbered" ? INSERT_ORDERED_LIST_COMMAND : INSERT_CHECK_LIST_COMMAND;
      editor.dispatchCommand(command, undefined);
    },
    [editor, flags],
  );

  const format = (kind: TextFormatType) => () => editor.dispatchCommand(FORMAT_TEXT_COMMAND, kind);

  const closeLinkBox = () => {
    setLinkBoxOpen(false);
    setLinkText("");
  };

  const toggleLinkBox = () => {
    if (linkBoxOpen) {
      closeLinkBox();
      return;
    }
    savedSelection.current = editor.getEditorState().read(() => $getSelection()?.clone() ?? null);
    setLinkBoxOpen(true);
  };

  const applyLink = () => {
    const address = linkAddress(linkText);
    if (address !== null) {
      const saved = savedSelection.current;
      editor.update(() => {
        if (!$isRangeSelection($getSelection()) && saved !== null) $setSelection(saved.clone());
        editor.dispatchCommand(TOGGLE_LINK_COMMAND, address);
      });
    }
    closeLinkBox();
  };

  const onLinkKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      applyLink();
    } else if (event.key === "Escape") {
      closeLinkBox();
    }
  };

  return (
    <div className="notes-toolbar">
      <ToolButton off={!editable} label="Bold (Ctrl+B)" on={flags.bold} onPress={format("bold")}>
        <Bold />
      </ToolButton>
      <ToolButton off={!editable} label="Italic (Ctrl+I)" on={flags.italic} onPress={format("italic")}>
        <Italic />
      </ToolButton>
      <ToolButton off={!editable} label="Heading" on={flags.heading} onPress={() => toggleBlock("heading")}>
        <Heading />
      </ToolButton>
      <ToolButton off={!editable} label="Bulleted list" on={flags.bullet} onPress={() => toggleList("bullet")}>
        <List />
      </ToolButton>
      <ToolButton off={!editable} label="Numbered list" on={flags.numbered} onPress={() => toggleList("numbered")}>
        <ListOrdered />
      </ToolButton>
      <ToolButton off={!editable} label="Checklist" on={flags.check} onPress={() => toggleList("check")}>
        <ListChecks />
      </ToolButton>
      <ToolButton off={!editable} label="Quote" on={flags.quote} onPress={() => toggleBlock("quote")}>
        <Quote />
      </ToolButton>
      <ToolButton off={!editable} label="Code" on={flags.code} onPress={format("code")}>
        <Code />
      </ToolButton>
      <ToolButton off={!editable} label="Link" on={flags.link || linkBoxOpen} onPress={toggleLinkBox}>
        <Link />
      </ToolButton>
      {linkBoxOpen ? (
        <input
          className="notes-link-input"
          autoFocus
          placeholder="https://"
          value={linkText}
          onChange={(event) => setLinkText(event.target.value)}
          onKeyDown={onLinkKey}
        />
      ) : null}
    </div>
  );
}

function ToolButton({ label, on, off, onPress, children }: { label: string; on: boolean; off: boolean; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      disabled={off}
      className={on ? "on" : undefined}
      title={label}
      aria-label={label}
      aria-pressed={on}
      // Keeps the focus and the selection in the editor.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onPress}
    >
      {children}
    </button>
  );
}
