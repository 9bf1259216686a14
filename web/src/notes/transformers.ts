import {
  $createTextNode,
  $getNodeByKey,
  $getSelection,
  $isRangeSelection,
  $isTextNode,
  $addUpdateTag,
  HISTORIC_TAG,
  HISTORY_PUSH_TAG,
  type LexicalEditor,
} from "lexical";
import { $createListNode, $isListItemNode, $isListNode } from "@lexical/list";
import { $createLinkNode, $isLinkNode } from "@lexical/link";
import { $findMatchingParent } from "@lexical/utils";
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
  type TextMatchTransformer,
  QUOTE,
  STRIKETHROUGH,
  UNORDERED_LIST,
  type Transformer,
} from "@lexical/markdown";

/**
 * The link typed in Markdown form. The framework's own decodes character
 * references in the address, and throws on one beyond Unicode; this keeps the
 * address and title as typed, as the note's reader does.
 */
const NOTE_LINK: TextMatchTransformer = {
  ...LINK,
  replace: (textNode, match) => {
    if ($findMatchingParent(textNode, $isLinkNode)) return;
    const [, label, url, title] = match;
    const opens = label.split("[").length - 1;
    const closes = label.split("]").length - 1;
    if (opens < closes) return;
    // With more "[" than "]", the link is the text after the last unpaired one.
    const cut = opens > closes ? label.indexOf("[") : -1;
    const link = $createLinkNode(url, { title: title ?? null });
    const text = $createTextNode(cut < 0 ? label : label.slice(cut + 1)).setFormat(textNode.getFormat());
    link.append(text);
    textNode.replace(link);
    if (cut >= 0) link.insertBefore($createTextNode(`[${label.slice(0, cut)}`));
    return text;
  },
};

// The check-list rule goes first so a check item is never read as a plain bullet.
// Loading and writing a note go through its own reader and writer (noteMarkdown.ts),
// which read and write these same forms; these rules serve what is typed.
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
  NOTE_LINK,
];

/**
 * Brackets typed at the start of a bullet item ("- " has made it one already)
 * make it a check item, as they do at the start of a paragraph.
 */
export function registerCheckItemShortcut(editor: LexicalEditor): () => void {
  return editor.registerUpdateListener(({ tags, dirtyLeaves, editorState, prevEditorState }) => {
    if (tags.has(HISTORIC_TAG) || editor.isComposing()) return;
    const selection = editorState.read($getSelection);
    const before = prevEditorState.read($getSelection);
    if (!$isRangeSelection(selection) || !$isRangeSelection(before) || !selection.isCollapsed()) return;
    const { key, offset } = selection.anchor;
    if (!dirtyLeaves.has(key) || before.anchor.key !== key || offset !== before.anchor.offset + 1) return;
    editor.update(() => {
      const node = $getNodeByKey(key);
      if (!$isTextNode(node) || node.hasFormat("code")) return;
      const item = node.getParent();
      const list = item?.getParent();
      if (!$isListItemNode(item) || item.getFirstChild() !== node || !$isListNode(list) || list.getListType() !== "bullet") return;
      const box = /^ ?\[([ \txX]?)\] $/.exec(node.getTextContent().slice(0, offset));
      if (box === null) return;
      const nested = $isListItemNode(list.getParent());
      const after = item.getNextSiblings();
      if (nested && (after.length > 0 || item.getPreviousSibling() !== null)) return;
      node.spliceText(0, offset, "", true);
      if (item.getPreviousSibling() === null && after.length === 0) {
        list.setListType("check");
      } else {
        // The item leaves its bullet list for a check list of its own in its place.
        const check = $createListNode("check");
        list.insertAfter(check);
        if (after.length > 0) check.insertAfter($createListNode("bullet").append(...after));
        check.append(item);
        if (list.getChildrenSize() === 0) list.remove();
      }
      item.setChecked(box[1] === "x");
      $addUpdateTag(HISTORY_PUSH_TAG);
    });
  });
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const LINKABLE = /^(https?:\/\/|mailto:)/i;

/** The address the link box's text stands for, or null when it links nothing. */
export function linkAddress(text: string): string | null {
  const trimmed = text.trim();
  const address = trimmed === "" || SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
  return LINKABLE.test(address) ? address : null;
}

/**
 * Cuts a note into pieces of whole lines that load one after the other: the
 * first about `first` characters, the others about `rest`. The reader goes on
 * from one piece to the next where it left off, so a cut may fall on any line
 * that begins at its first column: never inside a nested list, whose every
 * later update would walk all its levels again.
 */
export function notePieces(text: string, first: number, rest: number): string[] {
  const pieces: string[] = [];
  let start = 0;
  let size = first;
  while (text.length - start > size) {
    let cut = text.indexOf("\n", start + size);
    while (cut >= 0 && cut + 1 < text.length && /[ \t]/.test(text[cut + 1])) cut = text.indexOf("\n", cut + 1);
    if (cut < 0) break;
    pieces.push(text.slice(start, cut));
    start = cut + 1;
    size = rest;
  }
  pieces.push(text.slice(start));
  return pieces;
}
