// Windowing for big boards: every section header stays, but each card grid
// mounts only the rows near the scrolled-to part of the page. Rows outside
// are stood in for by spacers of the average measured row height.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { WINDOW_FROM } from "./useListWindow";

const CARD_MIN = 250; // the grid's minimum column width
const OVERSCAN_PX = 360;

export interface BoardGroup {
  id: string;
  count: number;
}

/** Rows [first, last] of a group's grid that are mounted; absent groups mount none. */
export interface BoardWindow {
  cols: number;
  rowHeight: number;
  gap: number;
  rows: Record<string, [number, number]>;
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

export function useBoardWindow(groups: BoardGroup[], total: number, box: RefObject<HTMLElement | null>): BoardWindow | null {
  const active = total >= WINDOW_FROM;
  const [win, setWin] = useState<BoardWindow>({ cols: 1, rowHeight: 130, gap: 14, rows: {} });
  const measured = useRef({ cols: 1, rowHeight: 130, gap: 14, once: false });
  // Read when measuring, so a change of the sections neither re-subscribes the
  // listeners nor re-measures every mounted card (that is for resizing).
  const groupsRef = useRef(groups);
  groupsRef.current = groups;

  const update = useCallback((measure: boolean) => {
    const root = box.current;
    if (!root) return;
    const grids = root.matches("[data-grid]") ? [root] : [...root.querySelectorAll<HTMLElement>("[data-grid]")];
    const m = measured.current;
    if (grids.length > 0) {
      const g = grids[0];
      const cs = getComputedStyle(g);
      const gap = parseFloat(cs.columnGap) || 14;
      const width = g.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
      m.gap = gap;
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
    const scroller = scrollParent(root);
    const viewTop = (scroller ? scroller.getBoundingClientRect().top : 0) - OVERSCAN_PX;
    const viewBottom = viewTop + (scroller?.clientHeight || window.innerHeight) + 2 * OVERSCAN_PX;
    const pitch = m.rowHeight + m.gap;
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
      w.cols === m.cols && w.rowHeight === m.rowHeight && w.gap === m.gap && sameRows(w.rows, rows)
        ? w
        : { cols: m.cols, rowHeight: m.rowHeight, gap: m.gap, rows },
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
