// Windowing for long task lists: only the rows near the scrolled-to part of
// the page are mounted, absolutely placed in a box as tall as the whole list.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Lists shorter than this are rendered whole. */
export const WINDOW_FROM = 80;
const OVERSCAN = 5;
/** Rows a kept window may hold beyond what is needed, on either side. */
const SLACK = 6;
const FALLBACK_ROW = 72;

export interface ListWindow {
  start: number;
  end: number;
  rowHeight: number;
}

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if (oy === "auto" || oy === "scroll") return p;
  }
  return null;
}

export function useListWindow(count: number, box: RefObject<HTMLElement | null>): ListWindow | null {
  const active = count >= WINDOW_FROM;
  const [range, setRange] = useState({ start: 0, end: Math.min(count, 40) });
  const rowHeight = useRef(FALLBACK_ROW);

  const update = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const first = el.querySelector<HTMLElement>("[data-task-id]");
    if (first && first.offsetHeight > 0) rowHeight.current = first.offsetHeight;
    const scroller = scrollParent(el);
    const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const viewHeight = scroller ? scroller.clientHeight : window.innerHeight;
    const offset = viewTop - el.getBoundingClientRect().top; // list pixels above the view
    const h = rowHeight.current;
    const start = Math.max(0, Math.min(count, Math.floor(offset / h) - OVERSCAN));
    const end = Math.max(start, Math.min(count, Math.ceil((offset + (viewHeight || 800)) / h) + OVERSCAN));
    // A window that already covers what is needed, with little to spare, is
    // kept: a change above the list (a scope with a notes panel, say) would
    // otherwise draw the rows twice for one click.
    setRange((r) =>
      (r.start === start && r.end === end) ||
      (r.start <= start && r.end >= end && start - r.start <= SLACK && r.end - end <= SLACK && r.end <= count)
        ? r
        : { start, end },
    );
  }, [box, count]);

  // After every render too: what sits above the list may have changed its height.
  useLayoutEffect(() => {
    if (active) update();
  });

  useLayoutEffect(() => {
    if (!active) return;
    const el = box.current;
    const scroller = el ? scrollParent(el) : null;
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    return () => {
      target.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
    };
  }, [active, update, box]);

  if (!active) return null;
  return { start: Math.min(range.start, count), end: Math.min(range.end, count), rowHeight: rowHeight.current };
}
