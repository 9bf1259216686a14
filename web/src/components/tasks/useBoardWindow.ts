// Windowing for big boards: only the sections near the scrolled-to part of
// the page are mounted, and each of their card grids mounts only the rows
// there. Rows outside are stood in for by spacers of the average measured
// row height; sections outside by spacers of their estimated height.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { WINDOW_FROM } from "./useListWindow";

const CARD_MIN = 250; // the grid's minimum column width
const OVERSCAN_PX = 360;

export interface BoardGroup {
  id: string;
  count: number;
  folded: boolean;
}

/** Rows [first, last] of a group's grid that are mounted; absent groups mount none. */
export interface BoardWindow {
  cols: number;
  rowHeight: number;
  gap: number;
  /** Height of a section without its grid, and the grid's vertical padding. */
  head: number;
  pad: number;
  rows: Record<string, [number, number]>;
  /** Sections [first, last] near the view (grouped boards). */
  span: [number, number];
}

/** A section's height when none of its cards is mounted: what stands in for it. */
export function sectionHeight(win: BoardWindow, g: BoardGroup): number {
  if (g.folded) return win.head;
  const rows = Math.ceil(g.count / win.cols);
  return win.head + win.pad + (rows > 0 ? rows * (win.rowHeight + win.gap) - win.gap : 0);
}

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const oy = getComputedStyle(p).overflowY;
    if (oy === "auto" || oy === "scroll") return p;
  }
  return null;
}

function sameRows(a: Record<string, [number, number]>, b: Record<string, [number, number]>): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => b[k] && a[k][0] === b[k][0] && a[k][1] === b[k][1]);
}

// Sections [first, last] that reach into [viewTop, viewBottom]. What is drawn
// gives the places: a mounted section its own box, a spacer the run of
// sections it stands for, each as tall as `sectionHeight`.
function sectionsInView(root: HTMLElement, groups: BoardGroup[], win: BoardWindow, viewTop: number, viewBottom: number): [number, number] {
  let first = -1;
  let last = -2;
  const seen = (i: number, top: number, bottom: number, margin = 0) => {
    if (bottom <= viewTop - margin || top >= viewBottom + margin) return;
    if (first < 0) first = i;
    last = i;
  };
  for (const el of root.querySelectorAll<HTMLElement>(":scope > [data-span]")) {
    const [a, b] = el.dataset.span!.split(":").map(Number);
    const r = el.getBoundingClientRect();
    if (r.top >= viewBottom + OVERSCAN_PX) break;
    if (el.tagName === "SECTION") {
      // A mounted section goes only once well out of the window: its cards
      // may be shorter than the estimate that would then stand in for it,
      // which could bring it back in, and out again, frame after frame.
      seen(a, r.top, r.bottom, OVERSCAN_PX);
      continue;
    }
    let y = r.top;
    for (let i = a; i <= b && i < groups.length && y < viewBottom; i++) {
      const h = sectionHeight(win, groups[i]);
      seen(i, y, y + h);
      y += h;
    }
  }
  return first < 0 ? [0, -1] : [first, last];
}

export function useBoardWindow(groups: BoardGroup[], box: RefObject<HTMLElement | null>): BoardWindow | null {
  const active = groups.reduce((n, g) => (g.folded ? n : n + g.count), 0) >= WINDOW_FROM;
  const [win, setWin] = useState<BoardWindow>({ cols: 1, rowHeight: 130, gap: 14, head: 40, pad: 8, rows: {}, span: [0, 0] });
  const measured = useRef({ cols: 1, rowHeight: 130, gap: 14, head: 40, pad: 8, once: false, headOnce: false });
  // Read when measuring, so a change of the sections neither re-subscribes the
  // listeners nor re-measures every mounted card (that is for resizing).
  const groupsRef = useRef(groups);
  groupsRef.current = groups;

  const update = useCallback((measure: boolean) => {
    const root = box.current;
    if (!root) return;
    const grouped = !root.matches("[data-grid]");
    const grids = grouped ? [...root.querySelectorAll<HTMLElement>("[data-grid]")] : [root];
    const m = measured.current;
    if (grids.length === 0) {
      // No section open yet: the grids would be as wide as the sections' box.
      const cs = getComputedStyle(root);
      const width = root.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
      if (width > 0) m.cols = Math.max(1, Math.floor((width + m.gap) / (CARD_MIN + m.gap)));
    } else {
      const g = grids[0];
      const cs = getComputedStyle(g);
      const gap = parseFloat(cs.columnGap) || 14;
      const width = g.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
      m.gap = gap;
      m.pad = (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
      if (width > 0) m.cols = Math.max(1, Math.floor((width + gap) / (CARD_MIN + gap)));
      // Average height of the mounted rows, for the spacers of the rest;
      // taken once and on resizing, so renders cannot feed back into it.
      let sum = 0;
      let n = 0;
      for (const grid of measure || !m.once ? grids : []) {
        // Parked cards (absolutely placed) are not part of the grid's rows.
        const cards = [...grid.querySelectorAll<HTMLElement>(":scope > article")].filter((c) => c.style.position !== "absolute");
        for (let i = 0; i < cards.length; i += m.cols) {
          let h = 0;
          for (let j = i; j < Math.min(cards.length, i + m.cols); j++) h = Math.max(h, cards[j].offsetHeight);
          if (h > 0) {
            sum += h;
            n++;
          }
        }
      }
      if (n > 0) m.once = true;
      if (n > 0 && Math.abs(sum / n - m.rowHeight) > 2) m.rowHeight = Math.round(sum / n);
    }
    const sections = grouped ? [...root.querySelectorAll<HTMLElement>(":scope > section")] : [];
    if (sections.length > 0 && (measure || !m.headOnce)) {
      const s = sections[0];
      const h = s.offsetHeight - (s.querySelector<HTMLElement>("[data-grid]")?.offsetHeight ?? 0);
      if (h > 0) {
        m.head = h;
        m.headOnce = true;
      }
    }
    const scroller = scrollParent(root);
    const viewTop = (scroller ? scroller.getBoundingClientRect().top : 0) - OVERSCAN_PX;
    const viewBottom = viewTop + (scroller?.clientHeight || window.innerHeight) + 2 * OVERSCAN_PX;
    const pitch = m.rowHeight + m.gap;
    const next = { cols: m.cols, rowHeight: m.rowHeight, gap: m.gap, head: m.head, pad: m.pad };
    const span: [number, number] = grouped ? sectionsInView(root, groupsRef.current, { ...next, rows: {}, span: [0, 0] }, viewTop, viewBottom) : [0, 0];
    const rows: Record<string, [number, number]> = {};
    const counts = new Map(groupsRef.current.map((g) => [g.id, g.count]));
    // Every grid of one board has the same padding.
    const padTop = grids.length > 0 ? parseFloat(getComputedStyle(grids[0]).paddingTop) || 0 : 0;
    for (const grid of grids) {
      const id = grid.dataset.grid!;
      const lastRow = Math.ceil((counts.get(id) ?? 0) / m.cols) - 1;
      const top = grid.getBoundingClientRect().top + padTop;
      const first = Math.max(0, Math.floor((viewTop - top) / pitch));
      const last = Math.min(lastRow, Math.floor((viewBottom - top) / pitch));
      if (first <= last) rows[id] = [first, last];
    }
    setWin((w) =>
      w.cols === m.cols && w.rowHeight === m.rowHeight && w.gap === m.gap && w.head === m.head && w.pad === m.pad &&
      w.span[0] === span[0] && w.span[1] === span[1] && sameRows(w.rows, rows)
        ? w
        : { ...next, rows, span },
    );
  }, [box]);

  // After every render: measurements may have changed what belongs in the window.
  useLayoutEffect(() => {
    if (active) update(false);
  });

  useLayoutEffect(() => {
    if (!active) return;
    const root = box.current;
    const scroller = root ? scrollParent(root) : null;
    const target: HTMLElement | Window = scroller ?? window;
    // Row heights are re-averaged on resizing only: doing it while scrolling
    // would resize the spacers above the view and make the page jump.
    const onScroll = () => update(false);
    const onResize = () => update(true);
    onResize();
    target.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onResize);
    return () => {
      target.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onResize);
    };
  }, [active, update, box]);

  return active ? win : null;
}
