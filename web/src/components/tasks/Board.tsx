import { memo, useMemo, useRef, useState, type CSSProperties, type FocusEvent } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { Task } from "../../model/types";
import type { BoardSection } from "../../model/views";
import { TaskCard } from "./TaskCard";
import type { TaskItemProps } from "./TaskRow";
import { useBoardWindow, type BoardWindow } from "./useBoardWindow";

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
        ? sections.filter((s) => !collapsedSections.has(s.id)).map((s) => ({ id: s.id, count: s.tasks.length }))
        : [{ id: UNGROUPED, count: tasks.length }],
    [sections, collapsedSections, tasks],
  );
  const total = groups.reduce((n, g) => n + g.count, 0);
  const win = useBoardWindow(groups, total, box);
  // The focused and the dragged card stay mounted (parked out of sight when
  // scrolled away), so focus is kept and the drag ends on its own card.
  const [focused, setFocused] = useState<string | null>(null);
  const pinned = [focused, draggingTask];

  const grid = (id: string, list: Task[], extra?: object) => (
    <div className="notes" data-grid={id} {...extra}>
      {win ? windowed(win, id, list, item, pinned) : list.map((t) => <TaskCard key={t.id} {...item(t)} />)}
    </div>
  );

  const focusProps = {
    onFocus: (e: FocusEvent) =>
      setFocused((e.target as HTMLElement).closest("[data-task-id]")?.getAttribute("data-task-id") ?? null),
    onBlur: (e: FocusEvent<HTMLElement>) => {
      if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget))) setFocused(null);
    },
  };

  if (!sections) {
    return grid(UNGROUPED, tasks, { ref: box, style: win ? { position: "relative" } : undefined, ...focusProps });
  }
  return (
    <div ref={box} className="sections" style={win ? { position: "relative" } : undefined} {...focusProps}>
      {sections.map((s) => {
        const folded = collapsedSections.has(s.id);
        const open = s.tasks.reduce((n, t) => (t.completed ? n : n + 1), 0);
        return (
          <section key={s.id} className="note-section">
            <SectionHead id={s.id} name={s.name} color={s.color} open={open} folded={folded} onToggle={onToggleSection} />
            {!folded && grid(s.id, s.tasks)}
          </section>
        );
      })}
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
      <i style={{ background: color }} />
      <b>{name}</b>
      <em>{open} open</em>
    </button>
  );
});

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
  out.push(spacer(Math.max(0, rows - 1 - Math.max(last, first - 1)), "below"));
  for (const pid of pinned) {
    if (pid === null) continue;
    const i = list.findIndex((t) => t.id === pid);
    if (i >= 0 && (i < from || i >= to)) {
      out.push(<TaskCard key={pid} {...item(list[i])} style={parked} />);
    }
  }
  return out;
}
