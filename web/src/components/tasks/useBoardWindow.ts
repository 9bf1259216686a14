// Windowing for big boards: only the sections near the scrolled-to part of
// the page are mounted, and each of their card grids mounts only the rows
// there. Rows outside are stood in for by spacers of the average measured
// row height; sections outside by spacers of their estimated height.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { WINDOW_FROM } from "./useListWindow";

const CARD_MIN = 250; // the grid's minimum column width
const OVERSCAN_PX = 360;
// How far a mounted range may drift from the wanted one before it is redrawn.
const SLACK_PX = 120;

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
  grouped: boolean;
}

/** Where the board's box and the view were when last measured, in the view's coordinates. */
interface Placement {
  boxTop: number;
  viewTop: number;
  viewBottom: number;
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

// A range already mounted stays while it is within SLACK_PX of the wanted one
// at both ends: small moves of what sits above the board (a notes face, a
// heading) then render nothing.
function keep(current: [number, number] | undefined, want: [number, number], near: [number, number], far: [number, number]): [number, number] {
  if (!current || near[0] > near[1]) return want;
  const [a, b] = current;
  return a <= near[0] && b >= near[1] && a >= far[0] && b <= far[1] ? current : want;
}

function rowsIn(gridTop: number, count: number, cols: number, pitch: number, top: number, bottom: number): [number, number] {
  const lastRow = Math.ceil(count / cols) - 1;
  return [Math.max(0, Math.floor((top - gridTop) / pitch)), Math.min(lastRow, Math.floor((bottom - gridTop) / pitch))];
}

/**
 * The window a board of `groups` gets if its box sits where the last one was:
 * drawn first when the board turns from grouped to ungrouped or back, for which
 * the last window names none of the grids. Measuring after that render then
 * mostly keeps it, instead of mounting the cards in a second pass.
 */
function placedWindow(win: BoardWindow, groups: BoardGroup[], grouped: boolean, at: Placement, inset: number): BoardWindow {
  const pitch = win.rowHeight + win.gap;
  const rows: Record<string, [number, number]> = {};
  const rowsOf = (g: BoardGroup, gridTop: number) => {
    const r = rowsIn(gridTop, g.count, win.cols, pitch, at.viewTop, at.viewBottom);
    if (r[0] <= r[1]) rows[g.id] = r;
  };
  if (!grouped) {
    if (groups.length > 0) rowsOf(groups[0], at.boxTop + inset);
    return { ...win, rows, span: [0, 0], grouped };
  }
  let first = -1;
  let last = -2;
  let y = at.boxTop + inset;
  for (let i = 0; i < groups.length && y < at.viewBottom; i++) {
    const h = sectionHeight(win, groups[i]);
    if (y + h > at.viewTop) {
      if (first < 0) first = i;
      last = i;
      if (!groups[i].folded) rowsOf(groups[i], y + win.head);
    }
    y += h;
  }
  return { ...win, rows, span: first < 0 ? [0, -1] : [first, last], grouped };
}

export function useBoardWindow(groups: BoardGroup[], grouped: boolean, box: RefObject<HTMLElement | null>): BoardWindow | null {
  const active = groups.reduce((n, g) => (g.folded ? n : n + g.count), 0) >= WINDOW_FROM;
  const [win, setWin] = useState<BoardWindow>({ cols: 1, rowHeight: 130, gap: 14, head: 40, pad: 8, rows: {}, span: [0, 0], grouped });
  const measured = useRef({ cols: 1, rowHeight: 130, gap: 14, head: 40, pad: 8, once: false, headOnce: false });
  const placement = useRef<Placement | null>(null);
  // From the box's top to its first row of cards (grouped: to the first section), per mode.
  const insets = useRef<Record<"grouped" | "ungrouped", number | null>>({ grouped: null, ungrouped: null });
  // Read when measuring, so a change of the sections neither re-subscribes the
  // listeners nor re-measures every mounted card (that is for resizing).
  const groupsRef = useRef(groups);
  // The window last rendered, which measuring keeps when it still covers the view.
  const shown = useRef<BoardWindow | null>(null);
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
      // Only sections' grids stand in by height; the ungrouped grid's padding is its own.
      if (grouped) m.pad = (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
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
    const scrollTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const scrollHeight = scroller?.clientHeight || window.innerHeight;
    const band = (over: number): [number, number] => [scrollTop - over, scrollTop + scrollHeight + over];
    const [viewTop, viewBottom] = band(OVERSCAN_PX);
    const near = band(OVERSCAN_PX - SLACK_PX);
    const far = band(OVERSCAN_PX + SLACK_PX);
    const pitch = m.rowHeight + m.gap;
    const next = { cols: m.cols, rowHeight: m.rowHeight, gap: m.gap, head: m.head, pad: m.pad, grouped };
    const shownWin = shown.current;
    const sized = { ...next, rows: {}, span: [0, 0] as [number, number] };
    const span: [number, number] = grouped
      ? keep(
          shownWin?.grouped ? shownWin.span : undefined,
          sectionsInView(root, groupsRef.current, sized, viewTop, viewBottom),
          sectionsInView(root, groupsRef.current, sized, near[0], near[1]),
          sectionsInView(root, groupsRef.current, sized, far[0], far[1]),
        )
      : [0, 0];
    const rows: Record<string, [number, number]> = {};
    const counts = new Map(groupsRef.current.map((g) => [g.id, g.count]));
    // Every grid of one board has the same padding.
    const padTop = grids.length > 0 ? parseFloat(getComputedStyle(grids[0]).paddingTop) || 0 : 0;
    const boxTop = root.getBoundingClientRect().top;
    placement.current = { boxTop, viewTop, viewBottom };
    insets.current[grouped ? "grouped" : "ungrouped"] = grouped ? parseFloat(getComputedStyle(root).paddingTop) || 0 : padTop;
    const sameShape = shownWin !== null && shownWin.grouped === grouped && shownWin.cols === m.cols && shownWin.rowHeight === m.rowHeight && shownWin.gap === m.gap;
    for (const grid of grids) {
      const id = grid.dataset.grid!;
      const count = counts.get(id) ?? 0;
      const top = grid.getBoundingClientRect().top + padTop;
      const range = keep(
        sameShape ? shownWin.rows[id] : undefined,
        rowsIn(top, count, m.cols, pitch, viewTop, viewBottom),
        rowsIn(top, count, m.cols, pitch, near[0], near[1]),
        rowsIn(top, count, m.cols, pitch, far[0], far[1]),
      );
      if (range[0] <= range[1]) rows[id] = range;
    }
    setWin((w) =>
      w.cols === m.cols && w.rowHeight === m.rowHeight && w.gap === m.gap && w.head === m.head && w.pad === m.pad &&
      w.grouped === grouped && w.span[0] === span[0] && w.span[1] === span[1] && sameRows(w.rows, rows)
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

  if (!active) {
    shown.current = null;
    return null;
  }
  // After turning grouped or ungrouped the window names none of the grids: it is
  // placed from the last measurement in this same render instead of drawing no
  // cards first and mounting them in a second pass.
  let current = win;
  if (win.grouped !== grouped && placement.current) {
    current = placedWindow(win, groups, grouped, placement.current, insets.current[grouped ? "grouped" : "ungrouped"] ?? 0);
    setWin(current);
  }
  shown.current = current;
  return current;
}
