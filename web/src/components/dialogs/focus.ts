// Focus while a dialog is drawn: it starts inside the dialog, Tab and Shift+Tab
// go round the dialog's own controls (never to the page behind its backdrop),
// and when the dialog goes it returns to what had it before. Dialogs may stack
// (a question over the task dialog): only the topmost one holds the focus.
import { useEffect, useState, type RefObject } from "react";

const stack: HTMLElement[] = [];

const focusable =
  "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), " +
  "textarea:not([disabled]), [tabindex]:not([tabindex='-1']), [contenteditable='true']";

/** The controls Tab reaches in `dialog`, in order. */
export function tabStops(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(focusable)].filter((el) => el.getClientRects().length > 0);
}

// GTK names Shift+Tab ISO_Left_Tab, which the web view reports with the key "Unidentified".
const isTab = (e: KeyboardEvent) => e.key === "Tab" || e.code === "Tab";

function onKeyDown(e: KeyboardEvent) {
  const dialog = stack.at(-1);
  if (!dialog || !isTab(e) || e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey) return;
  const stops = tabStops(dialog);
  const active = document.activeElement;
  const inside = active instanceof Node && dialog.contains(active);
  if (stops.length === 0) {
    e.preventDefault();
    dialog.focus();
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const wraps = e.shiftKey ? !inside || active === first || active === dialog : !inside || active === last;
  if (!wraps) return;
  e.preventDefault();
  (e.shiftKey ? last : first).focus();
}

/**
 * Holds the focus in `dialog` (give it tabIndex -1) while the calling component
 * is mounted. A control inside that takes the focus as it is drawn (autoFocus)
 * keeps it; otherwise the dialog itself takes it.
 */
export function useDialogFocus(dialog: RefObject<HTMLElement | null>): void {
  // Read while drawing: by the time effects run, autoFocus has moved the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  useEffect(() => {
    const el = dialog.current;
    if (!el) return;
    if (stack.length === 0) window.addEventListener("keydown", onKeyDown);
    stack.push(el);
    if (!el.contains(document.activeElement)) el.focus({ preventScroll: true });
    return () => {
      stack.splice(stack.indexOf(el), 1);
      if (stack.length === 0) window.removeEventListener("keydown", onKeyDown);
      // Back to the opener unless it went with the dialog or lies behind another one
      // (a dialog still drawn was not closed: its effect only runs again).
      const top = stack.at(-1);
      if (el.isConnected || !opener?.isConnected || (top && !top.contains(opener))) return;
      opener.focus({ preventScroll: true });
    };
  }, [dialog, opener]);
}
