import type { ReactNode } from "react";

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

const CHECK_ITEM = /^[-*]\s+\[([ xX])\]\s+(.*)$/;
const BULLET_ITEM = /^[-*]\s+(.*)$/;
const NUMBERED_ITEM = /^\d+[.)]\s+(.*)$/;
const RULE = /^-{3,}$/;
const HEADING = /^(#{1,3})\s+(.*)$/;
const QUOTE = /^>\s?(.*)$/;

const ESCAPABLE = "\\\\`*_~\\[\\]()#+\\-.!>";

// The alternatives in their order of precedence: at one position the first
// that matches wins, and the scan always takes the leftmost position.
const INLINE = new RegExp(
  [
    `\\\\([${ESCAPABLE}])`,
    "`([^`]+)`",
    "\\*\\*\\*([^*]+)\\*\\*\\*",
    "\\*\\*([^*]+)\\*\\*",
    "\\*([^*]+)\\*",
    "~~([^~]+)~~",
    "\\[([^\\]]+)\\]\\(([^)\\s]+)\\)",
  ].join("|"),
  "g",
);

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

export function parseInline(text: string): InlineToken[] {
  const tokens: InlineToken[] = [];
  const plain = (t: string) => {
    if (t === "") return;
    const last = tokens[tokens.length - 1];
    if (last && Object.keys(last).length === 1) last.text += t;
    else tokens.push({ text: t });
  };
  let at = 0;
  INLINE.lastIndex = 0;
  for (let m = INLINE.exec(text); m !== null; m = INLINE.exec(text)) {
    plain(text.slice(at, m.index));
    at = m.index + m[0].length;
    if (m[1] !== undefined) plain(m[1]);
    else if (m[2] !== undefined) tokens.push({ text: m[2], code: true });
    else if (m[3] !== undefined) tokens.push({ text: m[3], bold: true, italic: true });
    else if (m[4] !== undefined) tokens.push({ text: m[4], bold: true });
    else if (m[5] !== undefined) tokens.push({ text: m[5], italic: true });
    else if (m[6] !== undefined) tokens.push({ text: m[6], strike: true });
    else if (LINK_SCHEME.test(m[8])) tokens.push({ text: m[7], href: m[8] });
    else plain(m[0]);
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

export function renderInline(text: string): ReactNode[] {
  return parseInline(text).map(inlineElement);
}

function blockElement(block: MarkdownBlock, key: number): ReactNode {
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
    case "list": {
      const items = block.items.map((item, i) =>
        item.checked === undefined ? (
          <li key={i}>{renderInline(item.text)}</li>
        ) : (
          <li key={i} className={item.checked ? "md-done" : undefined}>
            <span className="md-box">{item.checked ? "✓" : null}</span>
            {renderInline(item.text)}
          </li>
        ),
      );
      if (block.ordered) return <ol key={key}>{items}</ol>;
      const checklist = block.items.some((item) => item.checked !== undefined);
      return (
        <ul key={key} className={checklist ? "md-checklist" : undefined}>
          {items}
        </ul>
      );
    }
  }
}

export function renderMarkdown(body: string): ReactNode[] {
  return parseBlocks(body).map(blockElement);
}

const TITLE_MARKERS = [/^#{1,3}\s+/, /^[-*]\s+\[[ xX]\]\s+/, /^[-*]\s+/, /^\d+[.)]\s+/, /^>\s?/];
const ESCAPE = new RegExp(`\\\\([${ESCAPABLE}])`, "g");

export function noteTitle(body: string, limit = 90): string {
  for (const raw of splitLines(body)) {
    let line = raw.trim();
    for (const marker of TITLE_MARKERS) line = line.replace(marker, "");
    line = line.replace(ESCAPE, "$1").replace(/[*`~]/g, "").trim();
    if (line !== "") return line.length > limit ? `${line.slice(0, limit)}…` : line;
  }
  return "";
}
