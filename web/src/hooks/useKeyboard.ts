// The workspace's keyboard layer, one table of rules over what is open, and the
// closing of menus by a press elsewhere.
import { useEffect, useRef, type RefObject } from "react";
import * as overlays from "../state/overlay";
import type { Overlay } from "../state/overlay";

/** What the rules read and act on. */
export interface KeyboardState {
  /** What is open: the value that also draws the dialogs. */
  overlay: Overlay;
  /** The notes' full-screen view covers the page: of the page's keys, only Escape still counts. */
  notesFullScreen: boolean;
  search: RefObject<HTMLInputElement | null>;
  setOverlay(step: (overlay: Overlay) => Overlay): void;
}

/** One key press as the rules see it. */
interface Press {
  key: string;
  /** In a text field, a text area, a select list or editable content. */
  typing: boolean;
  /** Control or Meta held. */
  command: boolean;
  alt: boolean;
  target: EventTarget | null;
}

interface KeyRule {
  keys: readonly string[];
  /** Whether the rule takes this press, given what is open. */
  when(press: Press, state: KeyboardState): boolean;
  run(state: KeyboardState, press: Press): void;
  /** The press's default action is cancelled. */
  cancels: boolean;
}

export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

const dialogShown = (s: KeyboardState) => overlays.dialogShown(s.overlay);
/** The page's own keys: not while typing, under a dialog or the notes' full screen, nor with Control, Meta or Alt (Shift may be held). */
const onPage = (p: Press, s: KeyboardState) => !p.typing && !p.command && !p.alt && !dialogShown(s) && !s.notesFullScreen;
const focusSearch = (s: KeyboardState) => s.search.current?.focus();
const escape = (step: (overlay: Overlay) => Overlay) => (s: KeyboardState, p: Press) => {
  s.setOverlay(step);
  if (p.typing) (p.target as HTMLElement).blur();
};

/** The rules in order; the first whose key and `when` match takes the press. */
export const keyRules: readonly KeyRule[] = [
  // Also while typing and over a dialog.
  { keys: ["k", "K"], when: (p, s) => p.command && !s.notesFullScreen, run: focusSearch, cancels: true },
  { keys: ["Escape"], when: (_, s) => dialogShown(s), run: escape(overlays.escapeDialog), cancels: false },
  { keys: ["Escape"], when: () => true, run: escape(overlays.escapeWithoutDialog), cancels: false },
  { keys: ["n", "N"], when: onPage, run: (s) => s.setOverlay(overlays.newTaskKey), cancels: true },
  { keys: ["p", "P"], when: onPage, run: (s) => s.setOverlay(overlays.newProjectKey), cancels: true },
  { keys: ["/"], when: onPage, run: focusSearch, cancels: true },
];

/** Runs the rule that takes this key press, if any; returns whether one did. */
export function handleKey(e: KeyboardEvent, state: KeyboardState): boolean {
  const press: Press = { key: e.key, typing: isTyping(e.target), command: e.ctrlKey || e.metaKey, alt: e.altKey, target: e.target };
  const rule = keyRules.find((r) => r.keys.includes(press.key) && r.when(press, state));
  if (!rule) return false;
  if (rule.cancels) e.preventDefault();
  rule.run(state, press);
  return true;
}

/** One key listener on the window while `active`; always reads the latest state. */
export function useKeyboard(active: boolean, state: KeyboardState): void {
  const latest = useRef(state);
  latest.current = state;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => void handleKey(e, latest.current);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}

/** While a menu is open, a mouse press outside every `menu-wrap` closes the menus. */
export function useCloseMenusOnPressElsewhere(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (e.target instanceof Element && e.target.closest(".menu-wrap")) return;
      latest.current();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);
}
