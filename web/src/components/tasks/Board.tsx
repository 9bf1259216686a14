import { memo, useMemo, useRef, useState, type CSSProperties, type FocusEvent, type ReactNode, type RefObject } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { Task } from "../../model/types";
import { drawnColor } from "../../model/colors";
import type { BoardSection } from "../../model/views";
import { TaskCard } from "./TaskCard";
import type { TaskItemProps } from "./TaskRow";
import { sectionHeight, useBoardWindow, type BoardWindow } from "./useBoardWindow";

interface Props {
  /** Grouped board: the sections; a project's board: null. */
  sections: BoardSection[] | null;
  tasks: Task[];
  collapsedSections: ReadonlySet<string>;
  onToggleSection(id: string): void;
  item(task: Task): TaskItemProps;
  draggingTask: string | null;
}

const UNGROUPED = "all";
const parked: CSSProperties = { position: "absolute", left: -10000, top: 0, width: 250 };

export function Board({ sections, tasks, collapsedSections, onToggleSection, item, draggingTask }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const groups = useMemo(
    () =>
      sections
        ? sections.map((s) => ({ id: s.id, count: s.tasks.length, folded: collapsedSections.has(s.id) }))
        : [{ id: UNGROUPED, count: tasks.length, folded: false }],
    [sections, collapsedSections, tasks],
  );
  const win = useBoardWindow(groups, sections !== null, box);
  // The focused and the dragged card stay mounted (parked out of sight when
  // scrolled away), so focus is kept and the drag ends on its own card.
  const [focused, setFocused] = useState<string | null>(null);
  const pinned = [focused, draggingTask];
  // ...and so do their sections, as does a focused section header.
  const [focusedSection, setFocusedSection] = useState<string | null>(null);
  const pinnedSections = useMemo(() => {
    const out = new Set<number>();
    if (!sections || (focusedSection === null && draggingTask === null)) return out;
    sections.forEach((s, i) => {
      if (s.id === focusedSection || (draggingTask !== null && s.tasks.some((t) => t.id === draggingTask))) out.add(i);
    });
    return out;
  }, [sections, focusedSection, draggingTask]);

  const grid = (id: string, list: Task[], extra?: { style?: CSSProperties; ref?: RefObject<HTMLDivElement | null> }) => (
    <div className="notes" data-grid={id} {...extra} style={win ? { ...extra?.style, ...heldHeight(win, id, list.length) } : extra?.style}>
      {win ? windowed(win, id, list, item, pinned) : list.map((t) => <TaskCard key={t.id} {...item(t)} />)}
    </div>
  );

  const focusProps = {
    onFocus: (e: FocusEvent) => {
      const target = e.target as HTMLElement;
      setFocused(target.closest("[data-task-id]")?.getAttribute("data-task-id") ?? null);
      const at = target.closest("section[data-span]")?.getAttribute("data-span");
      setFocusedSection(at && sections ? (sections[parseInt(at, 10)]?.id ?? null) : null);
    },
    onBlur: (e: FocusEvent<HTMLElement>) => {
      if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget))) {
        setFocused(null);
        setFocusedSection(null);
      }
    },
  };

  if (!sections) {
    return grid(UNGROUPED, tasks, { ref: box, style: win ? { position: "relative" } : undefined, ...focusProps });
  }
  const section = (s: BoardSection, i: number) => {
    const folded = collapsedSections.has(s.id);
    const open = s.tasks.reduce((n, t) => (t.completed ? n : n + 1), 0);
    return (
      <section key={s.id} className="note-section" data-span={`${i}:${i}`}>
        <SectionHead id={s.id} name={s.name} color={s.color} open={open} folded={folded} onToggle={onToggleSection} />
        {!folded && grid(s.id, s.tasks)}
      </section>
    );
  };
  let parts: ReactNode[];
  if (!win) {
    parts = sections.map(section);
  } else {
    // Runs of sections away from the view become one spacer each.
    parts = [];
    let from = -1;
    let height = 0;
    const flush = (to: number) => {
      if (from >= 0) parts.push(<div key={`gap-${from}`} aria-hidden data-span={`${from}:${to}`} style={{ height }} />);
      from = -1;
      height = 0;
    };
    sections.forEach((s, i) => {
      if ((i >= win.span[0] && i <= win.span[1]) || pinnedSections.has(i)) {
        flush(i - 1);
        parts.push(section(s, i));
      } else {
        if (from < 0) from = i;
        height += sectionHeight(win, groups[i]);
      }
    });
    flush(sections.length - 1);
  }
  return (
    <div ref={box} className="sections" style={win ? { position: "relative" } : undefined} {...focusProps}>
      {parts}
    </div>
  );
}

interface HeadProps {
  id: string;
  name: string;
  color: string;
  open: number;
  folded: boolean;
  onToggle(id: string): void;
}

const SectionHead = memo(function SectionHead({ id, name, color, open, folded, onToggle }: HeadProps) {
  return (
    <button type="button" className="note-section-head" aria-expanded={!folded} onClick={() => onToggle(id)}>
      {folded ? <ChevronRight /> : <ChevronDown />}
      <i style={{ background: drawnColor(color) }} />
      <b dir="auto">{name}</b>
      <em>{open} open</em>
    </button>
  );
});

/**
 * While rows below the mounted ones stand in, the grid is held at the height of
 * all its rows at the average height, with the rows at its top: a card moving
 * among the mounted rows (a tick-off) then leaves the page's height as it was,
 * and the web view repaints only what changed instead of the whole column.
 */
function heldHeight(win: BoardWindow, id: string, count: number): CSSProperties | undefined {
  const rows = Math.ceil(count / win.cols);
  const range = win.rows[id];
  if (rows === 0 || (range && range[1] >= rows - 1)) return undefined;
  // The content box, so the grid's own padding is left out.
  return { minHeight: rows * (win.rowHeight + win.gap) - win.gap, alignContent: "start", boxSizing: "content-box" };
}

function windowed(win: BoardWindow, id: string, list: Task[], item: (t: Task) => TaskItemProps, pinned: (string | null)[]) {
  const rows = Math.ceil(list.length / win.cols);
  const range = win.rows[id];
  const [first, last] = range ?? [rows, rows - 1];
  const from = Math.min(list.length, first * win.cols);
  const to = Math.min(list.length, (last + 1) * win.cols);
  const pitch = win.rowHeight + win.gap;
  const spacer = (n: number, key: string) =>
    n > 0 && <div key={key} aria-hidden style={{ gridColumn: "1 / -1", height: n * pitch - win.gap }} />;
  const out = [spacer(first, "above")];
  for (let i = from; i < to; i++) out.push(<TaskCard key={list[i].id} {...item(list[i])} />);
  for (const pid of pinned) {
    if (pid === null) continue;
    const i = list.findIndex((t) => t.id === pid);
    if (i >= 0 && (i < from || i >= to)) {
      out.push(<TaskCard key={pid} {...item(list[i])} style={parked} />);
    }
  }
  return out;
}
