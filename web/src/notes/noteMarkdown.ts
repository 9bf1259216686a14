// Reading a note's Markdown into the editor's nodes and writing them back.
//
// The framework's own import and export rewrite text nobody edited (escapes,
// code-block whitespace, code spans, nested list starts, character references)
// and build lists one line at a time through its indent steps, which grows
// faster than the note. This reads the editor's subset in one pass over the
// lines, builds every list level directly, and writes back exactly what it
// read wherever the written forms allow it.
import {
  $createLineBreakNode,
  $createParagraphNode,
  $createTabNode,
  $createTextNode,
  $getNodeByKey,
  $getState,
  $isElementNode,
  $isLineBreakNode,
  $isParagraphNode,
  $isTextNode,
  $setState,
  createState,
  IS_BOLD,
  IS_CODE,
  IS_HIGHLIGHT,
  IS_ITALIC,
  IS_STRIKETHROUGH,
  type ElementNode,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { $createHeadingNode, $createQuoteNode, $isHeadingNode, $isQuoteNode, type HeadingTagType } from "@lexical/rich-text";
import { $createListItemNode, $createListNode, $isListItemNode, $isListNode, ListItemNode, type ListNode, type ListType } from "@lexical/list";
import { $createLinkNode, $isLinkNode, type LinkNode } from "@lexical/link";
import { $createCodeNode, $isCodeNode, type CodeNode } from "@lexical/code-core";

/** "-", "*" or "+": the marker a bullet or check list was read with. */
const listMarker = createState("noteListMarker", { parse: (v): string => (v === "*" || v === "+" ? v : "-") });
/** The backticks a code block was opened with. */
const codeFence = createState("noteCodeFence", { parse: (v) => (typeof v === "string" && /^`{3,}$/.test(v) ? v : "```") });
/** The formats a link was read inside of, written around it again rather than inside its label. */
const linkOuter = createState("noteLinkOuter", { parse: (v) => (typeof v === "number" ? v : 0) });
/** The opening and closing lines of a code block as read; a block read without a closing line has none. */
const codeLines = createState("noteCodeLines", {
  parse: (v) => (typeof v === "object" && v !== null && "open" in v ? (v as { open: string; close: string | null }) : null),
});
/** How a code span was written: its fence length and whether it was padded with spaces. */
const spanForm = createState("noteSpanForm", {
  parse: (v) => (typeof v === "object" && v !== null && "ticks" in v ? (v as { ticks: number; padded: boolean }) : null),
});

// Block forms, tried in this order; the marker is followed by exactly one space.
const FENCE = /^[ \t]*(`{3,})[ \t]*([\w-]*)[ \t]*$/;
const CHECK = /^([ \t]*)(?:([-*+]) )?( ?)\[([ \txX]?)\] /;
const HEADING = /^(#{1,6}) /;
const QUOTE = /^> /;
const BULLET = /^([ \t]*)([-*+]) /;
const NUMBER = /^([ \t]*)(\d{1,9})\. /;
const BLANK = /^\s*$/;
const INDENT = "    ";
const MARKED = IS_BOLD | IS_ITALIC | IS_STRIKETHROUGH | IS_HIGHLIGHT;

function depthOf(indent: string): number {
  let tabs = 0;
  let spaces = 0;
  for (const c of indent) {
    if (c === "\t") tabs++;
    else spaces++;
  }
  return tabs + Math.floor(spaces / 4);
}

// ---------------------------------------------------------------------------
// Reading

type Target = { kind: "paragraph" | "quote" | "item"; node: ElementNode } | null;

interface Level {
  list: ListNode;
  type: ListType;
}

/**
 * Reads a note line by line into the children of an element. Lines may be fed
 * in several calls (a long note is read a piece at a time): what the last line
 * left open, a list, a paragraph or a code block, goes on with the next.
 */
export class NoteReader {
  private target: Target = null;
  private levels: Level[] = [];
  private code: { node: CodeNode; fence: string; open: string; lines: string[] } | null = null;
  private count = 0;

  constructor(private readonly container: ElementNode) {}

  $read(lines: readonly string[]): void {
    for (const line of lines) this.$line(line);
  }

  /** Ends the text: closes an open code block; an empty note gets its one empty paragraph. */
  $finish(): void {
    if (this.code !== null) this.$closeCode(null);
    if (this.count === 0) this.$append($createParagraphNode());
  }

  private $append(node: LexicalNode): void {
    this.container.append(node);
    this.count++;
  }

  private $line(line: string): void {
    const code = this.code;
    if (code !== null) {
      const end = /^[ \t]*(`+)[ \t]*$/.exec(line);
      if (end !== null && end[1].length >= code.fence.length) this.$closeCode(line);
      else code.lines.push(line);
      return;
    }
    if (BLANK.test(line)) {
      // An empty line ends a paragraph; a list goes on after it.
      this.target = null;
      return;
    }
    let m: RegExpExecArray | null;
    if ((m = FENCE.exec(line))) {
      const node = $createCodeNode(m[2] || undefined);
      $setState(node, codeFence, m[1]);
      this.$leaveList();
      this.$append(node);
      this.code = { node, fence: m[1], open: line, lines: [] };
      this.target = null;
    } else if ((m = CHECK.exec(line))) {
      this.$item(depthOf(m[1]), "check", m[2] ?? "-", 1, m[4] === "x", line.slice(m[0].length));
    } else if ((m = HEADING.exec(line))) {
      const heading = $createHeadingNode(`h${m[1].length}` as HeadingTagType);
      $appendInline(heading, line.slice(m[0].length));
      this.$leaveList();
      this.$append(heading);
      this.target = null;
    } else if ((m = QUOTE.exec(line))) {
      const rest = line.slice(m[0].length);
      if (this.target?.kind === "quote") {
        this.target.node.append($createLineBreakNode());
        $appendInline(this.target.node, rest);
      } else {
        const quote = $createQuoteNode();
        $appendInline(quote, rest);
        this.$leaveList();
        this.$append(quote);
        this.target = { kind: "quote", node: quote };
      }
    } else if ((m = BULLET.exec(line))) {
      this.$item(depthOf(m[1]), "bullet", m[2], 1, false, line.slice(m[0].length));
    } else if ((m = NUMBER.exec(line))) {
      this.$item(depthOf(m[1]), "number", "-", Number(m[2]), false, line.slice(m[0].length));
    } else if (this.target !== null) {
      // A line right after a paragraph, a quote or a list item goes on with it.
      this.target.node.append($createLineBreakNode());
      $appendInline(this.target.node, line);
    } else {
      const paragraph = $createParagraphNode();
      $appendInline(paragraph, line);
      this.$leaveList();
      this.$append(paragraph);
      this.target = { kind: "paragraph", node: paragraph };
    }
  }

  private $closeCode(close: string | null): void {
    const code = this.code!;
    this.code = null;
    $setState(code.node, codeLines, { open: code.open, close });
    const text = code.lines.join("\n");
    if (text !== "") $appendText(code.node, text, 0);
  }

  private $leaveList(): void {
    this.levels = [];
  }

  /** Puts an item into the list of its depth, making the levels it needs. */
  private $item(depth: number, type: ListType, marker: string, start: number, checked: boolean, rest: string): void {
    const levels = this.levels;
    if (levels.length > 0 && depth === 0 && levels[0].type !== type) levels.length = 0;
    if (levels.length === 0) {
      const list = newList(type, marker, depth === 0 ? start : 1);
      // A block left to find its own direction makes the web view look through
      // all of it each time an item is added: a long list gets a fixed one,
      // and each item finds its own (see listItemDirections).
      list.setDirection("ltr");
      this.$append(list);
      levels.push({ list, type });
    }
    if (levels.length > depth + 1) levels.length = depth + 1;
    if (levels.length === depth + 1 && depth > 0 && levels[depth].type !== type) levels.length = depth;
    while (levels.length < depth + 1) {
      const last = levels.length === depth;
      const list = newList(type, marker, last ? start : 1);
      const holder = $createListItemNode();
      holder.append(list);
      levels[levels.length - 1].list.append(holder);
      levels.push({ list, type });
    }
    const item = $createListItemNode(type === "check" ? checked : undefined);
    $appendInline(item, rest);
    levels[depth].list.append(item);
    this.target = { kind: "item", node: item };
  }
}

/** The text as plain paragraphs, one per line: what is shown when reading it failed. */
export function $showAsText(container: ElementNode, text: string): void {
  container.clear();
  for (const line of text.split("\n")) {
    const paragraph = $createParagraphNode();
    $appendText(paragraph, line, 0);
    container.append(paragraph);
  }
}

/**
 * Lets each item of a list find its own direction of text, as a block of its
 * own would; an item holding only a nested list is left out, as it holds all
 * the items below it.
 */
export function registerListItemDirections(editor: LexicalEditor): () => void {
  return editor.registerMutationListener(ListItemNode, (mutations) => {
    editor.getEditorState().read(() => {
      for (const [key, mutation] of mutations) {
        if (mutation === "destroyed") continue;
        const node = $getNodeByKey(key);
        const dom = editor.getElementByKey(key);
        if (!$isListItemNode(node) || dom === null) continue;
        if ($isListNode(node.getFirstChild())) dom.removeAttribute("dir");
        else if (dom.dir !== "auto") dom.dir = "auto";
      }
    });
  });
}

function newList(type: ListType, marker: string, start: number): ListNode {
  const list = $createListNode(type, start);
  if (type !== "number" && marker !== "-") $setState(list, listMarker, marker);
  return list;
}

/** Text nodes for `text`, a tab node for each tab, as the editor itself makes them. */
function $appendText(parent: ElementNode, text: string, format: number): void {
  if (text === "") return;
  if (!text.includes("\t")) {
    parent.append($createTextNode(text).setFormat(format));
    return;
  }
  const parts = text.split("\t");
  parts.forEach((part, i) => {
    if (i > 0) parent.append($createTabNode());
    if (part !== "") parent.append($createTextNode(part).setFormat(format));
  });
}

// Inline forms.

const isPunct = (c: string | undefined) => c !== undefined && /[!-/:-@[-`{-~]/.test(c);
const isSpace = (c: string | undefined) => c === undefined || /\s/.test(c);

type Atom =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string; ticks: number; padded: boolean }
  | { kind: "link"; url: string; title: string | null; label: Atom[] }
  | { kind: "delim"; char: string; length: number; canOpen: boolean; canClose: boolean };

/** Appends the rich text of one line of inline Markdown. */
function $appendInline(parent: ElementNode, source: string): void {
  $appendAtoms(parent, parseInline(source, true), 0);
}

function $appendAtoms(parent: ElementNode, atoms: Atom[], outer: number): void {
  const formats = emphasis(atoms);
  let run = "";
  let runFormat = -1;
  const flush = () => {
    if (run !== "") $appendText(parent, run, runFormat);
    run = "";
  };
  atoms.forEach((atom, i) => {
    const format = outer | formats[i];
    if (atom.kind === "text" || atom.kind === "delim") {
      const text = atom.kind === "text" ? atom.text : atom.char.repeat(atom.length);
      if (text === "") return;
      if (format !== runFormat) flush();
      runFormat = format;
      run += text;
      return;
    }
    flush();
    runFormat = -1;
    if (atom.kind === "code") {
      const node = $createTextNode(atom.text).setFormat(format | IS_CODE);
      if (atom.ticks !== 1 || atom.padded) $setState(node, spanForm, { ticks: atom.ticks, padded: atom.padded });
      parent.append(node);
    } else {
      const link: LinkNode = $createLinkNode(atom.url, { title: atom.title });
      if (format & MARKED) $setState(link, linkOuter, format & MARKED);
      $appendAtoms(link, atom.label, format);
      parent.append(link);
    }
  });
  flush();
}

/**
 * The atoms of one line: plain text, code spans, links (their label read
 * again, without links) and runs of emphasis marks still to be paired.
 */
// Characters that can begin an inline form; a line without any is plain text.
const INLINE_MARKS = /[\\`[*_~=]/;

function parseInline(src: string, links: boolean): Atom[] {
  if (!INLINE_MARKS.test(src)) return src === "" ? [] : [{ kind: "text", text: src }];
  const atoms: Atom[] = [];
  const spans = codeSpans(src);
  const closers = links ? bracketPairs(src, spans) : null;
  let text = "";
  const pushText = () => {
    if (text !== "") atoms.push({ kind: "text", text });
    text = "";
  };
  let i = 0;
  while (i < src.length) {
    const c = src[i];
    if (c === "\\" && isPunct(src[i + 1])) {
      text += src[i + 1];
      i += 2;
      continue;
    }
    if (c === "`") {
      const span = spans.get(i);
      let run = 1;
      while (src[i + run] === "`") run++;
      if (span !== undefined) {
        pushText();
        atoms.push({ kind: "code", text: span.content, ticks: run, padded: span.padded });
        i = span.end;
      } else {
        text += src.slice(i, i + run);
        i += run;
      }
      continue;
    }
    if (c === "[" && closers !== null) {
      const link = readLink(src, i, closers);
      if (link !== null) {
        pushText();
        atoms.push({ kind: "link", url: link.url, title: link.title, label: parseInline(src.slice(i + 1, link.labelEnd), false) });
        i = link.end;
        continue;
      }
    }
    if (c === "*" || c === "_" || c === "~" || c === "=") {
      let length = 1;
      while (src[i + length] === c) length++;
      const before = src[i - 1];
      const after = src[i + length];
      const leftFlanking = !isSpace(after) && (!isPunct(after) || isSpace(before) || isPunct(before));
      const rightFlanking = !isSpace(before) && (!isPunct(before) || isSpace(after) || isPunct(after));
      let canOpen = leftFlanking;
      let canClose = rightFlanking;
      if (c === "_") {
        canOpen = leftFlanking && (!rightFlanking || isPunct(before));
        canClose = rightFlanking && (!leftFlanking || isPunct(after));
      }
      if (canOpen || canClose) {
        pushText();
        atoms.push({ kind: "delim", char: c, length, canOpen, canClose });
      } else {
        text += src.slice(i, i + length);
      }
      i += length;
      continue;
    }
    text += c;
    i++;
  }
  pushText();
  return atoms;
}

/** Code spans by their opening index: a run of backticks closed by the next run of the same length. */
function codeSpans(src: string): Map<number, { end: number; content: string; padded: boolean }> {
  const spans = new Map<number, { end: number; content: string; padded: boolean }>();
  if (!src.includes("`")) return spans;
  const runs: { at: number; length: number }[] = [];
  for (let i = 0; i < src.length; ) {
    if (src[i] !== "`") {
      i++;
      continue;
    }
    let length = 1;
    while (src[i + length] === "`") length++;
    runs.push({ at: i, length });
    i += length;
  }
  // For each run, the next run of the same length, found from the back in one pass.
  const nextOfLength = new Map<number, number>();
  const next: number[] = new Array(runs.length).fill(-1);
  for (let r = runs.length - 1; r >= 0; r--) {
    next[r] = nextOfLength.get(runs[r].length) ?? -1;
    nextOfLength.set(runs[r].length, r);
  }
  const escaped = (at: number) => {
    let count = 0;
    for (let j = at - 1; j >= 0 && src[j] === "\\"; j--) count++;
    return count % 2 === 1;
  };
  for (let r = 0; r < runs.length; ) {
    const open = runs[r];
    const close = next[r];
    if (close < 0 || escaped(open.at)) {
      r++;
      continue;
    }
    let content = src.slice(open.at + open.length, runs[close].at);
    const padded = content.length >= 2 && content.startsWith(" ") && content.endsWith(" ") && /[^ ]/.test(content);
    if (padded) content = content.slice(1, -1);
    spans.set(open.at, { end: runs[close].at + runs[close].length, content, padded });
    r = close + 1;
  }
  return spans;
}

/** For each "[" outside code spans and escapes, the index of its balanced "]", found in one pass. */
function bracketPairs(src: string, spans: Map<number, { end: number }>): Map<number, number> {
  const pairs = new Map<number, number>();
  if (!src.includes("[")) return pairs;
  const open: number[] = [];
  for (let i = 0; i < src.length; i++) {
    const c = src[i];
    if (c === "\\") {
      i++;
    } else if (c === "`") {
      const span = spans.get(i);
      if (span !== undefined) i = span.end - 1;
      else while (src[i + 1] === "`") i++;
    } else if (c === "[") {
      open.push(i);
    } else if (c === "]" && open.length > 0) {
      pairs.set(open.pop()!, i);
    }
  }
  return pairs;
}

/** A link at `at`: "[label](address)" or "[label](address "title")". */
function readLink(src: string, at: number, closers: Map<number, number>): { labelEnd: number; end: number; url: string; title: string | null } | null {
  const labelEnd = closers.get(at);
  if (labelEnd === undefined || labelEnd === at + 1 || src[labelEnd + 1] !== "(") return null;
  let i = labelEnd + 2;
  const urlStart = i;
  while (i < src.length && !/[\s()]/.test(src[i])) i += src[i] === "\\" && isPunct(src[i + 1]) ? 2 : 1;
  if (i === urlStart) return null;
  const url = src.slice(urlStart, i);
  let title: string | null = null;
  if (src[i] === " " && src[i + 1] === '"') {
    // The title stays as written, escapes and all.
    let j = i + 2;
    while (j < src.length && src[j] !== '"') j += src[j] === "\\" ? 2 : 1;
    if (j >= src.length) return null;
    title = src.slice(i + 2, j);
    i = j + 1;
    while (src[i] === " ") i++;
  }
  if (src[i] !== ")") return null;
  return { labelEnd, end: i + 1, url, title };
}

const FORMAT_OF_TAG: Record<string, number> = {
  "***": IS_BOLD | IS_ITALIC,
  "___": IS_BOLD | IS_ITALIC,
  "**": IS_BOLD,
  __: IS_BOLD,
  "*": IS_ITALIC,
  _: IS_ITALIC,
  "~~": IS_STRIKETHROUGH,
  "==": IS_HIGHLIGHT,
};

/**
 * Pairs the runs of emphasis marks as the framework's reader does (nearest
 * opener, the rule of three, the longest tag both runs allow) and gives each
 * atom the formats of the pairs around it. Marks left unpaired stay text.
 */
function emphasis(atoms: Atom[]): number[] {
  const formats = new Array<number>(atoms.length).fill(0);
  const delims: number[] = [];
  atoms.forEach((a, i) => {
    if (a.kind === "delim") delims.push(i);
  });
  if (delims.length < 2) return formats;
  const bits = [IS_BOLD, IS_ITALIC, IS_STRIKETHROUGH, IS_HIGHLIGHT];
  const counts = bits.map(() => new Int32Array(atoms.length + 1));
  const bottoms = new Map<string, number>();
  const active = delims.map(() => true);
  for (let pos = 0; pos < delims.length; ) {
    const closer = atoms[delims[pos]] as Extract<Atom, { kind: "delim" }>;
    if (!active[pos] || !closer.canClose || closer.length === 0) {
      pos++;
      continue;
    }
    const key = `${closer.char}${closer.canOpen}${closer.length % 3}`;
    const bottom = bottoms.get(key) ?? -1;
    let found = false;
    for (let o = pos - 1; o > bottom; o--) {
      const opener = atoms[delims[o]] as Extract<Atom, { kind: "delim" }>;
      if (!active[o] || !opener.canOpen || opener.length === 0 || opener.char !== closer.char) continue;
      if ((opener.canClose || closer.canOpen) && (opener.length + closer.length) % 3 === 0 && opener.length % 3 !== 0 && closer.length % 3 !== 0) continue;
      const most = Math.min(opener.length, closer.length);
      const c = closer.char;
      const tag = c === "~" || c === "=" ? (most >= 2 ? c + c : "") : c.repeat(Math.min(most, 3));
      if (tag === "") continue;
      found = true;
      const format = FORMAT_OF_TAG[tag];
      bits.forEach((bit, b) => {
        if (format & bit) {
          counts[b][delims[o] + 1]++;
          counts[b][delims[pos]]--;
        }
      });
      for (let j = o + 1; j < pos; j++) active[j] = false;
      opener.length -= tag.length;
      closer.length -= tag.length;
      if (opener.length === 0) active[o] = false;
      if (closer.length === 0) {
        active[pos] = false;
        pos++;
      }
      break;
    }
    if (!found) {
      bottoms.set(key, pos - 1);
      if (!closer.canOpen) active[pos] = false;
      pos++;
    }
  }
  const running = bits.map(() => 0);
  for (let i = 0; i < atoms.length; i++) {
    let format = 0;
    bits.forEach((bit, b) => {
      running[b] += counts[b][i];
      if (running[b] > 0) format |= bit;
    });
    formats[i] = format;
  }
  return formats;
}

// ---------------------------------------------------------------------------
// Writing

/** The Markdown of the children of `root`. */
export function $writeNote(root: ElementNode): string {
  const out: string[] = [];
  const children = root.getChildren();
  children.forEach((child, i) => {
    const text = $writeBlock(child, i === children.length - 1);
    if (text === null) return;
    // Blocks are an empty line apart; of the empty paragraphs between two, the first adds nothing.
    const apart = i > 0 && !isEmptyParagraph(child) && !isEmptyParagraph(children[i - 1]);
    out.push(apart ? `\n${text}` : text);
  });
  return out.join("\n");
}

function isEmptyParagraph(node: LexicalNode): boolean {
  if (!$isParagraphNode(node)) return false;
  const first = node.getFirstChild();
  return first === null || (node.getChildrenSize() === 1 && $isTextNode(first) && /^\s{0,3}$/.test(first.getTextContent()));
}

function $writeBlock(node: LexicalNode, last: boolean): string | null {
  if ($isHeadingNode(node)) {
    const level = Number(node.getTag().slice(1));
    return `${"#".repeat(level)} ${writeLines(node, "rest")}`;
  }
  if ($isQuoteNode(node)) {
    return writeLines(node, "none")
      .split("\n")
      .map((line) => `> ${line}`)
      .join("\n");
  }
  if ($isListNode(node)) {
    const out: string[] = [];
    writeList(node, 0, out);
    return out.join("\n");
  }
  if ($isCodeNode(node)) return writeCode(node, last);
  if ($isElementNode(node)) return writeLines(node, "all");
  return node.getTextContent();
}

function writeCode(node: CodeNode, last: boolean): string {
  const text = node.getTextContent();
  const read = $getState(node, codeLines);
  // The fence grows only past a code line that would close it.
  let fence = $getState(node, codeFence);
  const closers = (text.match(/^[ \t]*`{3,}[ \t]*$/gm) ?? []).map((line) => line.trim().length);
  const longest = Math.max(0, ...closers);
  if (longest >= fence.length) fence = "`".repeat(longest + 1);
  const language = node.getLanguage() ?? "";
  // The lines as read while they still fit: same fence, same language.
  const same = read !== null && fence === $getState(node, codeFence) && FENCE.exec(read.open)?.[2] === language;
  const open = `${same ? read.open : fence + language}${text === "" ? "" : `\n${text}`}`;
  // A block read without its closing fence gets none back while nothing follows it.
  if (same && read.close === null && last) return open;
  return `${open}\n${same && read.close !== null ? read.close : fence}`;
}

function writeList(list: ListNode, depth: number, out: string[]): void {
  const type = list.getListType();
  const marker = $getState(list, listMarker);
  let index = 0;
  for (const item of list.getChildren()) {
    if (!$isListItemNode(item)) continue;
    const only = item.getFirstChild();
    if (item.getChildrenSize() === 1 && $isListNode(only)) {
      writeList(only, depth + 1, out);
      continue;
    }
    const prefix =
      type === "number" ? `${list.getStart() + index}. ` : type === "check" ? `${marker} [${item.getChecked() ? "x" : " "}] ` : `${marker} `;
    let text = writeLines(item, "rest");
    // In a bullet item, text that reads as a check box keeps it as text.
    if (type === "bullet") text = text.replace(/^( ?)\[(?=[ \txX]?\] )/, "$1\\[");
    out.push(INDENT.repeat(depth) + prefix + text);
    index++;
  }
}

// Line starts that would read as another block.
const BLOCK_START = [
  { re: /^#{1,6} /, at: (m: RegExpExecArray) => m.index },
  { re: /^> /, at: () => 0 },
  { re: /^[ \t]*[-+] /, at: (m: RegExpExecArray) => m[0].length - 2 },
  // A numbered item is escaped at its full stop.
  { re: /^[ \t]*\d{1,9}\. /, at: (m: RegExpExecArray) => m[0].length - 2 },
  { re: /^[ \t]*(?:[-+] )? ?\[[ \txX]?\] /, at: (m: RegExpExecArray) => m[0].lastIndexOf("[") },
];

/** Escapes the start of a line that would otherwise read as a heading, quote, list item or check item. */
function escapeLineStart(line: string): string {
  for (const { re, at } of BLOCK_START) {
    const m = re.exec(line);
    if (m) {
      const i = at(m);
      return `${line.slice(0, i)}\\${line.slice(i)}`;
    }
  }
  return line;
}

/** The inline Markdown of a block's children; lines that could start a block get escaped (all of them, or all but the first). */
function writeLines(node: ElementNode, escape: "all" | "rest" | "none"): string {
  const lines: LexicalNode[][] = [[]];
  for (const child of node.getChildren()) {
    if ($isLineBreakNode(child)) lines.push([]);
    else lines[lines.length - 1].push(child);
  }
  return lines
    .map((line, i) => {
      const text = writeInline(line, 0);
      return escape === "all" || (escape === "rest" && i > 0) ? escapeLineStart(text) : text;
    })
    .join("\n");
}

const TAGS: [number, string][] = [
  [IS_BOLD, "**"],
  [IS_ITALIC, "*"],
  [IS_STRIKETHROUGH, "~~"],
  [IS_HIGHLIGHT, "=="],
];

/** The formats every text of `nodes` has (for a link: kept open around it). */
function commonFormat(nodes: readonly LexicalNode[]): number {
  let common = MARKED;
  let any = false;
  const visit = (n: LexicalNode) => {
    if ($isTextNode(n)) {
      if (/\S/.test(n.getTextContent())) {
        common &= n.getFormat();
        any = true;
      }
    } else if ($isElementNode(n)) n.getChildren().forEach(visit);
  };
  nodes.forEach(visit);
  return any ? common : 0;
}

/**
 * One line of inline content. Formats open and close around runs of text with
 * white space kept outside the marks; formats in `outer` are already open.
 */
function writeInline(nodes: readonly LexicalNode[], outer: number): string {
  const out: string[] = [];
  const open: number[] = [];
  let pendingSpace = "";
  const close = (keep: number) => {
    // Close from the innermost out until only formats in `keep` remain, then reopen those closed on the way.
    let i = open.findIndex((f) => !(keep & f));
    if (i < 0) return;
    const reopen = open.slice(i).filter((f) => keep & f);
    for (let j = open.length - 1; j >= i; j--) out.push(tagOf(open[j]));
    open.length = i;
    out.push(pendingSpace);
    pendingSpace = "";
    for (const f of reopen) {
      out.push(tagOf(f));
      open.push(f);
    }
  };
  const openFor = (format: number) => {
    for (const [bit, tag] of TAGS) {
      if (format & bit && !open.includes(bit)) {
        out.push(tag);
        open.push(bit);
      }
    }
  };
  const texts = nodes.map((n) => ($isTextNode(n) ? n.getTextContent() : ""));
  nodes.forEach((node, i) => {
    if ($isLinkNode(node)) {
      const keep = commonFormat(node.getChildren()) & $getState(node, linkOuter) & ~outer;
      close(keep);
      out.push(pendingSpace);
      pendingSpace = "";
      openFor(keep);
      const label = writeInline(node.getChildren(), outer | keep);
      const title = node.getTitle();
      const titled = title ? ` "${title}"` : "";
      out.push(`[${escapeLabel(label)}](${node.getURL()}${titled})`);
      return;
    }
    if (!$isTextNode(node)) {
      close(0);
      out.push(pendingSpace, node.getTextContent());
      pendingSpace = "";
      return;
    }
    const text = texts[i];
    const format = node.getFormat() & MARKED & ~outer;
    if (node.hasFormat("code")) {
      close(format);
      out.push(pendingSpace);
      pendingSpace = "";
      openFor(format);
      out.push(codeSpan(text, $getState(node, spanForm)));
      return;
    }
    if (!/\S/.test(text)) {
      // White space opens nothing and closes what it does not carry.
      close(format);
      out.push(pendingSpace);
      pendingSpace = escapeText(text, texts[i - 1], texts[i + 1]);
      return;
    }
    close(format);
    out.push(pendingSpace);
    pendingSpace = "";
    let body = escapeText(text, texts[i - 1], texts[i + 1]);
    if (format & ~openMask(open)) {
      // White space stays outside the marks that open here, and outside those that close after.
      const lead = /^\s*/.exec(body)![0];
      out.push(lead);
      body = body.slice(lead.length);
      openFor(format);
    }
    if (open.length > 0) {
      pendingSpace = /\s*$/.exec(body)![0];
      body = body.slice(0, body.length - pendingSpace.length);
    }
    out.push(body);
  });
  close(0);
  out.push(pendingSpace);
  return out.join("");
}

const openMask = (open: readonly number[]) => open.reduce((a, f) => a | f, 0);

function tagOf(bit: number): string {
  return TAGS.find(([b]) => b === bit)![1];
}

/**
 * A code span: written as it was read while that still reads back the same,
 * otherwise with a fence one longer than any backtick run inside, padded with
 * a space where the reader would strip one or the fence would run on.
 */
function codeSpan(text: string, read: { ticks: number; padded: boolean } | null): string {
  const runs = (text.match(/`+/g) ?? []).map((r) => r.length);
  const ticks = read !== null && !runs.includes(read.ticks) ? read.ticks : Math.max(0, ...runs) + 1;
  const fence = "`".repeat(ticks);
  const needed = text.startsWith("`") || text.endsWith("`") || (text.length >= 2 && text.startsWith(" ") && text.endsWith(" ") && /[^ ]/.test(text));
  return needed || read?.padded ? `${fence} ${text} ${fence}` : `${fence}${text}${fence}`;
}

/**
 * Plain text as Markdown: the marks of emphasis, code and escapes always get a
 * backslash; "==" only where it could mark a highlight, "[" only where a link
 * could follow.
 */
function escapeText(text: string, before: string | undefined, after: string | undefined): string {
  if (!INLINE_MARKS.test(text)) return text;
  let out = "";
  let pairs: Map<number, number> | undefined;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\\" || c === "*" || c === "_" || c === "`" || c === "~") {
      out += `\\${c}`;
    } else if (c === "=" && (text[i + 1] === "=" || text[i - 1] === "=")) {
      let start = i;
      while (text[start - 1] === "=") start--;
      let end = i;
      while (text[end + 1] === "=") end++;
      const prev = start > 0 ? text[start - 1] : before === undefined ? undefined : "a";
      const next = end + 1 < text.length ? text[end + 1] : after === undefined ? undefined : "a";
      out += !isSpace(prev) || !isSpace(next) ? "\\=" : "=";
    } else if (c === "[" && (pairs ??= bracketPairs(text, new Map())).has(i) && readLink(text, i, pairs) !== null) {
      out += "\\[";
    } else {
      out += c;
    }
  }
  return out;
}

/** A label's brackets get backslashes unless they pair up, so the link ends where it did. */
function escapeLabel(label: string): string {
  let depth = 0;
  let balanced = true;
  for (let i = 0; i < label.length; i++) {
    if (label[i] === "\\") i++;
    else if (label[i] === "[") depth++;
    else if (label[i] === "]" && --depth < 0) balanced = false;
  }
  if (balanced && depth === 0) return label;
  let out = "";
  for (let i = 0; i < label.length; i++) {
    const c = label[i];
    if (c === "\\") {
      out += c + (label[i + 1] ?? "");
      i++;
    } else out += c === "[" || c === "]" ? `\\${c}` : c;
  }
  return out;
}

