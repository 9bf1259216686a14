import type { ReactNode } from "react";
import { PreviewRun } from "./PreviewRun";

// The preview's own small grammar: one pass over the lines, one pattern scan
// per line. Nothing here ever builds markup from text; every character ends
// up as a text node or inside one of the elements below.

export interface InlineToken {
  text: string;
  code?: boolean;
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
  href?: string;
}

export interface ListItem {
  text: string;
  /** Present only on check items: its absence tells bullets from unchecked boxes. */
  checked?: boolean;
}

export type MarkdownBlock =
  | { kind: "paragraph"; text: string }
  | { kind: "heading"; level: 1 | 2 | 3; text: string }
  | { kind: "quote"; text: string }
  | { kind: "rule" }
  | { kind: "list"; ordered: boolean; items: ListItem[] };

// A line is what lies between two "\n": a lone "\r", U+2028 or U+2029 is a
// character of the line like any other, so every pattern's "rest of the line"
// takes them too (the "s" flag).
const CHECK_ITEM = /^[-*]\s+\[([ xX])\]\s+(.*)$/s;
const BULLET_ITEM = /^[-*]\s+(.*)$/s;
const NUMBERED_ITEM = /^\d+[.)]\s+(.*)$/s;
const RULE = /^-{3,}$/;
const HEADING = /^(#{1,3})\s+(.*)$/s;
const QUOTE = /^>\s?(.*)$/s;

const ESCAPABLE = "\\\\`*_~\\[\\]()#+\\-.!>";
const ESCAPABLE_CHARS = new Set("\\`*_~[]()#+-.!>");

const LINK_SCHEME = /^(https?|mailto):/i;

export function splitLines(body: string): string[] {
  return body.replace(/\r\n/g, "\n").split("\n");
}

export function parseBlocks(body: string): MarkdownBlock[] {
  const blocks: MarkdownBlock[] = [];
  let open: Extract<MarkdownBlock, { kind: "list" }> | null = null;
  const listOf = (ordered: boolean) => {
    if (open === null || open.ordered !== ordered) {
      open = { kind: "list", ordered, items: [] };
      blocks.push(open);
    }
    return open;
  };

  for (const raw of splitLines(body)) {
    const line = raw.trim();
    let m: RegExpExecArray | null;
    if ((m = CHECK_ITEM.exec(line))) {
      listOf(false).items.push({ text: m[2], checked: m[1] !== " " });
      continue;
    }
    if ((m = BULLET_ITEM.exec(line))) {
      listOf(false).items.push({ text: m[1] });
      continue;
    }
    if ((m = NUMBERED_ITEM.exec(line))) {
      listOf(true).items.push({ text: m[1] });
      continue;
    }
    open = null;
    if (line === "") continue;
    if (RULE.test(line)) blocks.push({ kind: "rule" });
    else if ((m = HEADING.exec(line))) blocks.push({ kind: "heading", level: m[1].length as 1 | 2 | 3, text: m[2] });
    else if ((m = QUOTE.exec(line))) blocks.push({ kind: "quote", text: m[1] });
    else blocks.push({ kind: "paragraph", text: line });
  }
  return blocks;
}

// The first position at or after `from` of a character of `set` (a character
// class), or -1. Asked with a `from` that never goes back, as the inline scan
// asks, it reads each character once in all: a run of openers without their
// closer would otherwise each search to the end of the text.
function nextOf(text: string, set: string): (from: number) => number {
  const scan = new RegExp(set, "g");
  let searchedFrom = Number.POSITIVE_INFINITY;
  let found = -1;
  return (from) => {
    if (from < searchedFrom || (found !== -1 && from > found)) {
      scan.lastIndex = from;
      found = scan.exec(text)?.index ?? -1;
      searchedFrom = from;
    }
    return found;
  };
}

interface InlineMatch {
  token: InlineToken;
  end: number;
}

// The forms in their order of precedence. Each form's inner text holds none of
// its closing character, so it can only end at the first one after the opener:
// a form is decided by one look-up, never by trying every length.
function inlineForms(text: string): (at: number) => InlineMatch | null {
  const find = {
    code: nextOf(text, "`"),
    bold3: nextOf(text, "\\*"),
    bold2: nextOf(text, "\\*"),
    italic: nextOf(text, "\\*"),
    strike: nextOf(text, "~"),
    label: nextOf(text, "]"),
    target: nextOf(text, "[)\\s]"),
  };
  const between = (mark: string, next: (from: number) => number, at: number, marks: Omit<InlineToken, "text">) => {
    if (!text.startsWith(mark, at)) return null;
    const inner = at + mark.length;
    const close = next(inner);
    if (close <= inner || !text.startsWith(mark, close)) return null;
    return { token: { text: text.slice(inner, close), ...marks }, end: close + mark.length };
  };
  return (at) => {
    switch (text[at]) {
      case "\\":
        return at + 1 < text.length && ESCAPABLE_CHARS.has(text[at + 1]) ? { token: { text: text[at + 1] }, end: at + 2 } : null;
      case "`":
        return between("`", find.code, at, { code: true });
      case "*":
        return (
          between("***", find.bold3, at, { bold: true, italic: true }) ??
          between("**", find.bold2, at, { bold: true }) ??
          between("*", find.italic, at, { italic: true })
        );
      case "~":
        return between("~~", find.strike, at, { strike: true });
      case "[": {
        const close = find.label(at + 1);
        if (close <= at + 1 || text[close + 1] !== "(") return null;
        const end = find.target(close + 2);
        if (end <= close + 2 || text[end] !== ")") return null;
        const target = text.slice(close + 2, end);
        // Another scheme leaves the whole form as written.
        const token = LINK_SCHEME.test(target) ? { text: text.slice(at + 1, close), href: target } : { text: text.slice(at, end + 1) };
        return { token, end: end + 1 };
      }
      default:
        return null;
    }
  };
}

// Scans for the leftmost match of any form, the first form winning at one
// position; the text between matches is plain.
export function parseInline(text: string): InlineToken[] {
  const tokens: InlineToken[] = [];
  const plain = (t: string) => {
    if (t === "") return;
    const last = tokens[tokens.length - 1];
    if (last && Object.keys(last).length === 1) last.text += t;
    else tokens.push({ text: t });
  };
  const formAt = inlineForms(text);
  const openers = /[\\`*~[]/g;
  let at = 0;
  for (let o = openers.exec(text); o !== null; o = openers.exec(text)) {
    const m = formAt(o.index);
    if (m === null) continue;
    plain(text.slice(at, o.index));
    if (Object.keys(m.token).length === 1) plain(m.token.text);
    else tokens.push(m.token);
    at = openers.lastIndex = m.end;
  }
  plain(text.slice(at));
  return tokens;
}

function inlineElement(token: InlineToken, key: number): ReactNode {
  if (token.href !== undefined) {
    return (
      <a key={key} href={token.href} target="_blank" rel="noopener noreferrer">
        {renderInline(token.text)}
      </a>
    );
  }
  // Marks wrap from the inside out: code, italic, bold, strike.
  const wraps = [
    token.code && "code",
    token.italic && "em",
    token.bold && "strong",
    token.strike && "del",
  ].filter((tag): tag is "code" | "em" | "strong" | "del" => typeof tag === "string");
  if (wraps.length === 0) return token.text;
  let node: ReactNode = token.text;
  wraps.forEach((Tag, i) => {
    node = i === wraps.length - 1 ? <Tag key={key}>{node}</Tag> : <Tag>{node}</Tag>;
  });
  return node;
}

export function renderInline(text: string): ReactNode {
  const tokens = parseInline(text);
  // Most lines are plain text: one text child, no list of children to reconcile.
  if (tokens.length === 1 && Object.keys(tokens[0]).length === 1) return tokens[0].text;
  return tokens.map(inlineElement);
}

// A long preview is drawn in runs of about RUN_LINES lines (a block, or an
// item of a list) or RUN_CHARS characters: only the runs near the view are
// built, laid out and painted, so a note of a megabyte shows about as fast as
// a short one.
export const RUN_LINES = 100;
const CHARS_PER_LINE = 80;
const RUN_CHARS = RUN_LINES * CHARS_PER_LINE;
// Rough heights, only for a run not built yet: its room in the scroll area.
const LINE_PX = 23;

function linesOf(block: MarkdownBlock): number {
  return block.kind === "list" ? block.items.length : 1;
}

function charsOf(block: MarkdownBlock): number {
  switch (block.kind) {
    case "rule":
      return 3;
    case "list":
      return block.items.reduce((n, item) => n + item.text.length, 0);
    default:
      return block.text.length;
  }
}

function isLong(lines: number, chars: number): boolean {
  return lines > RUN_LINES || chars > RUN_CHARS;
}

/** A preview's length in lines: a block, or an item of a list, is one. */
export function previewLines(blocks: MarkdownBlock[]): number {
  return blocks.reduce((n, block) => n + linesOf(block), 0);
}

/** The first `lines` lines of the blocks; a list is cut between its items. */
export function firstLines(blocks: MarkdownBlock[], lines: number): MarkdownBlock[] {
  const out: MarkdownBlock[] = [];
  let left = lines;
  for (const block of blocks) {
    if (left <= 0) break;
    out.push(block.kind === "list" && block.items.length > left ? { ...block, items: block.items.slice(0, left) } : block);
    left -= linesOf(block);
  }
  return out;
}

function heightOf(text: string): number {
  return Math.max(1, Math.ceil(text.length / CHARS_PER_LINE)) * LINE_PX;
}

function estimate(block: MarkdownBlock): number {
  switch (block.kind) {
    case "rule":
      return 29;
    case "list":
      return block.items.reduce((px, item) => px + heightOf(item.text) + 4, 10);
    default:
      return heightOf(block.text) + 10;
  }
}

/**
 * Consecutive ranges of `count` things, each closed once it holds RUN_LINES
 * lines or RUN_CHARS characters, and only before a thing that `canStart` one.
 */
function ranges(count: number, size: (i: number) => { lines: number; chars: number }, canStart: (i: number) => boolean): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  let from = 0;
  let lines = 0;
  let chars = 0;
  for (let i = 0; i < count; i++) {
    if (i > from && (lines >= RUN_LINES || chars >= RUN_CHARS) && canStart(i)) {
      out.push([from, i]);
      from = i;
      lines = chars = 0;
    }
    const held = size(i);
    lines += held.lines;
    chars += held.chars;
  }
  if (count > from) out.push([from, count]);
  return out;
}

function itemElement(item: ListItem, i: number, value?: number): ReactNode {
  if (item.checked === undefined) {
    return (
      <li key={i} value={value}>
        {renderInline(item.text)}
      </li>
    );
  }
  return (
    <li key={i} value={value} className={item.checked ? "md-done" : undefined}>
      <span className="md-box">{item.checked ? "✓" : null}</span>
      {renderInline(item.text)}
    </li>
  );
}

// Tells whether a run is the preview's first: that one is built at once.
interface RunCount {
  made: number;
}

function listElement(block: Extract<MarkdownBlock, { kind: "list" }>, key: number, runs?: RunCount): ReactNode {
  const { items } = block;
  const children =
    runs === undefined
      ? items.map((item, i) => itemElement(item, i))
      : ranges(items.length, (i) => ({ lines: 1, chars: items[i].text.length }), () => true).map(([from, to]) => {
          // A run keeps its counters to itself: a numbered run says where it starts.
          const start = block.ordered && from > 0 ? from + 1 : undefined;
          const part = items.slice(from, to);
          return (
            <PreviewRun
              key={from}
              px={part.reduce((sum, item) => sum + heightOf(item.text) + 4, 0)}
              drawNow={runs.made++ === 0}
              draw={() => part.map((item, i) => itemElement(item, from + i, i === 0 ? start : undefined))}
            />
          );
        });
  if (block.ordered) return <ol key={key}>{children}</ol>;
  const checklist = items.some((item) => item.checked !== undefined);
  return (
    <ul key={key} className={checklist ? "md-checklist" : undefined}>
      {children}
    </ul>
  );
}

function blockElement(block: MarkdownBlock, key: number, runs?: RunCount): ReactNode {
  switch (block.kind) {
    case "paragraph":
      return <p key={key}>{renderInline(block.text)}</p>;
    case "heading": {
      const Tag = (["h3", "h4", "h5"] as const)[block.level - 1];
      return <Tag key={key}>{renderInline(block.text)}</Tag>;
    }
    case "quote":
      return <blockquote key={key}>{renderInline(block.text)}</blockquote>;
    case "rule":
      return <hr key={key} />;
    case "list":
      return listElement(block, key, runs);
  }
}

/**
 * The blocks' elements; a long preview's go in runs. A run starts only at a
 * block without a top margin (a paragraph, a list or a quote), so the space
 * between two blocks is the same on either side of a run's edge: a run keeps
 * the margins of its blocks inside it. A long list is not put in a run; its
 * items are. A heading or a rule with no run before it stands on its own.
 */
export function renderBlocks(blocks: MarkdownBlock[]): ReactNode[] {
  const chars = blocks.map(charsOf);
  if (!isLong(previewLines(blocks), chars.reduce((a, b) => a + b, 0))) return blocks.map((block, i) => blockElement(block, i));
  const runs: RunCount = { made: 0 };
  const longList = (i: number) => blocks[i].kind === "list" && isLong(linesOf(blocks[i]), chars[i]);
  const out: ReactNode[] = [];
  // Long lists split the blocks; between them, ranges of blocks make runs.
  const startsRun = (i: number) => blocks[i].kind !== "heading" && blocks[i].kind !== "rule";
  for (let i = 0; i < blocks.length; ) {
    if (longList(i)) {
      out.push(blockElement(blocks[i], out.length, runs));
      i++;
      continue;
    }
    let end = i;
    while (end < blocks.length && !longList(end)) end++;
    for (; i < end && !startsRun(i); i++) out.push(blockElement(blocks[i], out.length));
    for (const [from, to] of ranges(end - i, (k) => ({ lines: linesOf(blocks[i + k]), chars: chars[i + k] }), (k) => startsRun(i + k))) {
      const part = blocks.slice(i + from, i + to);
      out.push(
        <PreviewRun
          key={out.length}
          px={part.reduce((px, block) => px + estimate(block), 0)}
          drawNow={runs.made++ === 0}
          draw={() => part.map((block, k) => blockElement(block, k))}
        />,
      );
    }
    i = end;
  }
  // A single run is built at once: nothing to leave out, no need of it.
  return runs.made === 1 ? blocks.map((block, i) => blockElement(block, i)) : out;
}

export function renderMarkdown(body: string): ReactNode[] {
  return renderBlocks(parseBlocks(body));
}

const TITLE_MARKERS = [/^#{1,3}\s+/, /^[-*]\s+\[[ xX]\]\s+/, /^[-*]\s+/, /^\d+[.)]\s+/, /^>\s?/];
const ESCAPE = new RegExp(`\\\\([${ESCAPABLE}])`, "g");

export function noteTitle(body: string, limit = 90): string {
  // Line by line up to the first that gives a title: a long note is not split
  // whole for its first line. A "\r" before the "\n" goes with the trim.
  for (let start = 0; start <= body.length; ) {
    const next = body.indexOf("\n", start);
    const end = next === -1 ? body.length : next;
    let line = body.slice(start, end).trim();
    for (const marker of TITLE_MARKERS) line = line.replace(marker, "");
    line = line.replace(ESCAPE, "$1").replace(/[*`~]/g, "").trim();
    if (line !== "") return line.length > limit ? `${line.slice(0, limit)}…` : line;
    start = end + 1;
  }
  return "";
}
