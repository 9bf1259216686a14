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
