// The workspace's keyboard layer and the closing of menus by a press elsewhere.
import { useEffect, useRef, type RefObject } from "react";

export interface KeyboardActions {
  /** A dialog is open: the project dialog, the task dialog, an information page, the settings dialog or a question. */
  dialogOpen: boolean;
  search: RefObject<HTMLInputElement | null>;
  /** Escape while a dialog is open: close it (a question is only declined). */
  closeDialogs(): void;
  /** Escape otherwise: close the composer, the project menu and the sort menu. */
  closeComposerAndMenus(): void;
  /** N: close the project menu and open the composer. */
  newTask(): void;
  /** P: open the project dialog in create mode. */
  newProject(): void;
}

export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

/** Decides what one key press does; returns whether it was taken. */
export function handleKey(e: KeyboardEvent, a: KeyboardActions): boolean {
  const typing = isTyping(e.target);
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
    e.preventDefault();
    a.search.current?.focus();
    return true;
  }
  if (e.key === "Escape") {
    if (a.dialogOpen) a.closeDialogs();
    else a.closeComposerAndMenus();
    if (typing) (e.target as HTMLElement).blur();
    return true;
  }
  if (typing || a.dialogOpen || e.ctrlKey || e.metaKey || e.altKey) return false;
  switch (e.key) {
    case "n":
    case "N":
      e.preventDefault();
      a.newTask();
      return true;
    case "p":
    case "P":
      e.preventDefault();
      a.newProject();
      return true;
    case "/":
      e.preventDefault();
      a.search.current?.focus();
      return true;
    default:
      return false;
  }
}

/** One key listener on the window while `active`; always sees the latest actions. */
export function useKeyboard(active: boolean, actions: KeyboardActions & { notesFullScreen: boolean }): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      // The notes' full-screen view covers the page: of the page's keys, only Escape still counts.
      if (latest.current.notesFullScreen && e.key !== "Escape") return;
      void handleKey(e, latest.current);
    };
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
