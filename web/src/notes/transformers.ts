import {
  BOLD_ITALIC_STAR,
  BOLD_ITALIC_UNDERSCORE,
  BOLD_STAR,
  BOLD_UNDERSCORE,
  CHECK_LIST,
  CODE,
  HEADING,
  HIGHLIGHT,
  INLINE_CODE,
  ITALIC_STAR,
  ITALIC_UNDERSCORE,
  LINK,
  ORDERED_LIST,
  QUOTE,
  STRIKETHROUGH,
  UNORDERED_LIST,
  type Transformer,
} from "@lexical/markdown";

// The check-list rule goes first so a check item is never read as a plain bullet.
export const noteTransformers: Transformer[] = [
  CHECK_LIST,
  HEADING,
  QUOTE,
  UNORDERED_LIST,
  ORDERED_LIST,
  CODE,
  INLINE_CODE,
  BOLD_ITALIC_STAR,
  BOLD_ITALIC_UNDERSCORE,
  BOLD_STAR,
  BOLD_UNDERSCORE,
  HIGHLIGHT,
  ITALIC_STAR,
  ITALIC_UNDERSCORE,
  STRIKETHROUGH,
  LINK,
];

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const LINKABLE = /^(https?:\/\/|mailto:)/i;

/** The address the link box's text stands for, or null when it links nothing. */
export function linkAddress(text: string): string | null {
  const trimmed = text.trim();
  const address = trimmed === "" || SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
  return LINKABLE.test(address) ? address : null;
}

/**
 * Cuts a note into pieces that load one after the other: the first about
 * `first` characters, the others about `rest`. Cuts fall only on a single
 * empty line between two non-empty lines, where one block ends and the next
 * begins, so that each piece reads as it would within the whole text. A note
 * with a code fence, whose lines may hold empty lines of their own, stays whole.
 */
export function notePieces(text: string, first: number, rest: number): string[] {
  if (text.length <= first || text.includes("```")) return [text];
  const pieces: string[] = [];
  let start = 0;
  let size = first;
  while (text.length - start > size) {
    const cut = blockBreakAfter(text, start + size);
    if (cut < 0) break;
    pieces.push(text.slice(start, cut));
    start = cut + 2;
    size = rest;
  }
  pieces.push(text.slice(start));
  return pieces;
}

/** The first "\n\n" at or after `from` with a non-empty line on both sides, or -1. */
function blockBreakAfter(text: string, from: number): number {
  for (let at = text.indexOf("\n\n", from); at >= 0; at = text.indexOf("\n\n", at + 1)) {
    const before = text.lastIndexOf("\n", at - 1);
    const after = text.indexOf("\n", at + 2);
    const lineBefore = text.slice(before + 1, at);
    const lineAfter = text.slice(at + 2, after < 0 ? text.length : after);
    if (lineBefore.trim() !== "" && lineAfter.trim() !== "") return at;
  }
  return -1;
}
