import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { CircleCheck, List, Plus, StickyNote, Trash2 } from "lucide-react";
import { dateFromToday } from "../../model/dates";
import type { Project, Task } from "../../model/types";
import {
  boardSections,
  createTaskFilter,
  searchText,
  sortTasks,
  statusFilters,
  type DropSide,
  type DropTarget,
  type Scope,
  type SortOrder,
  type StatusFilter,
  type ViewMode,
} from "../../model/views";
import type { DragCallbacks } from "./drag";
import { SortMenu } from "./SortMenu";
import { Board } from "./Board";
import { TaskRow, type TaskItemProps } from "./TaskRow";
import { useListWindow } from "./useListWindow";

export interface TaskPanelProps {
  projects: Project[];
  /** `scopeTasks`, in workspace order. */
  scopeTasks: Task[];
  completedCount: number;
  scope: Scope;
  statusFilter: StatusFilter;
  search: string;
  sortOrder: SortOrder;
  viewMode: ViewMode;
  collapsedSections: ReadonlySet<string>;
  draggingTask: string | null;
  dropTarget: DropTarget | null;
  donePopTask: string | null;
  sortMenuOpen: boolean;
  /** The composer, shown between the toolbar and the tasks while open. */
  composer: ReactNode;
  onStatusFilter(status: StatusFilter): void;
  onClearCompleted(): void;
  onChooseView(mode: ViewMode): void;
  onToggleSortMenu(): void;
  onChooseSort(order: SortOrder): void;
  onToggleSection(id: string): void;
  onToggleDone(task: Task): void;
  onOpenTask(task: Task): void;
  onOpenComposer(): void;
  onDragBegin(id: string): void;
  onDragOver(id: string, side: DropSide): void;
  onDragLeave(id: string): void;
  onDrop(id: string, side: DropSide): void;
  onDragEnd(): void;
}

const statusLabel: Record<StatusFilter, string> = { all: "All", active: "Active", completed: "Completed" };

export const TaskPanel = memo(function TaskPanel(props: TaskPanelProps) {
  const { scopeTasks, statusFilter, search, sortOrder, viewMode, scope, projects } = props;
  // Sorting first lets a keystroke or a status change filter an already sorted
  // list (a stable sort keeps the same order either way).
  const sorted = useMemo(() => sortTasks(scopeTasks, sortOrder), [scopeTasks, sortOrder]);
  const [filter] = useState(() => createTaskFilter());
  const visible = useMemo(() => filter(sorted, statusFilter, search), [filter, sorted, statusFilter, search]);
  useFoldInBackground(scopeTasks);
  const grouped = viewMode === "board" && scope === "all";
  const sections = useMemo(() => (grouped ? boardSections(projects, visible) : []), [grouped, projects, visible]);
  const projectById = useMemo(() => new Map(projects.map((p) => [p.id, p])), [projects]);

  const manual = sortOrder === "manual";
  const { onDragBegin, onDragOver, onDragLeave, onDrop, onDragEnd } = props;
  const drag = useMemo<DragCallbacks | null>(
    () =>
      manual
        ? { view: viewMode, onBegin: onDragBegin, onOver: onDragOver, onLeave: onDragLeave, onDrop, onEnd: onDragEnd }
        : null,
    [manual, viewMode, onDragBegin, onDragOver, onDragLeave, onDrop, onDragEnd],
  );

  const today = dateFromToday(0);
  const item = (task: Task): TaskItemProps => ({
    task,
    project: projectById.get(task.projectId),
    today,
    donePop: props.donePopTask === task.id,
    dragging: props.draggingTask === task.id,
    drop: props.dropTarget?.id === task.id ? props.dropTarget.side : null,
    drag,
    onToggle: props.onToggleDone,
    onOpen: props.onOpenTask,
  });

  let area: ReactNode;
  if (visible.length === 0) {
    area = <EmptyState searching={search !== ""} onAdd={props.onOpenComposer} />;
  } else if (viewMode === "list") {
    area = <TaskList tasks={visible} showProject={scope === "all"} item={item} draggingTask={props.draggingTask} />;
  } else {
    area = (
      <Board
        sections={grouped ? sections : null}
        tasks={visible}
        collapsedSections={props.collapsedSections}
        onToggleSection={props.onToggleSection}
        item={item}
        draggingTask={props.draggingTask}
      />
    );
  }

  return (
    <section className="task-panel">
      <div className="toolbar">
        <div>
          {statusFilters.map((s) => (
            <button
              key={s}
              type="button"
              className={s === statusFilter ? "active" : undefined}
              onClick={() => props.onStatusFilter(s)}
            >
              {statusLabel[s]}
              {s === "all" && <span>{scopeTasks.length}</span>}
            </button>
          ))}
        </div>
        <div className="toolbar-right">
          {props.completedCount > 0 && (
            <button type="button" className="clear-done" title="Clear completed" onClick={props.onClearCompleted}>
              <Trash2 />
              <span>Clear completed</span>
            </button>
          )}
          <div className="view-toggle">
            <button
              type="button"
              title="List view"
              aria-pressed={viewMode === "list"}
              className={viewMode === "list" ? "on" : undefined}
              onClick={() => props.onChooseView("list")}
            >
              <List />
            </button>
            <button
              type="button"
              title="Board view"
              aria-pressed={viewMode === "board"}
              className={viewMode === "board" ? "on" : undefined}
              onClick={() => props.onChooseView("board")}
            >
              <StickyNote />
            </button>
          </div>
          <SortMenu
            sortOrder={sortOrder}
            open={props.sortMenuOpen}
            onToggle={props.onToggleSortMenu}
            onChoose={props.onChooseSort}
          />
        </div>
      </div>
      {props.composer}
      {area}
    </section>
  );
});

/** Folds the tasks' search text in small slices while idle, so the first keystroke is as quick as the rest. */
function useFoldInBackground(tasks: Task[]) {
  useEffect(() => {
    let i = 0;
    let timer = 0;
    const step = () => {
      const end = Math.min(tasks.length, i + 400);
      for (; i < end; i++) searchText(tasks[i]);
      if (i < tasks.length) timer = window.setTimeout(step, 0);
    };
    timer = window.setTimeout(step, 100);
    return () => window.clearTimeout(timer);
  }, [tasks]);
}

const EmptyState = memo(function EmptyState({ searching, onAdd }: { searching: boolean; onAdd(): void }) {
  return (
    <div className="tasks">
      <div className="empty">
        <CircleCheck />
        <h2>{searching ? "No matching tasks" : "Your list is clear"}</h2>
        <p>{searching ? "Try a different search." : "Add a task when you\u2019re ready to make progress."}</p>
        {!searching && (
          <button type="button" className="secondary" onClick={onAdd}>
            <Plus />
            Add a task
          </button>
        )}
      </div>
    </div>
  );
});

interface TaskListProps {
  tasks: Task[];
  showProject: boolean;
  item(task: Task): TaskItemProps;
  draggingTask: string | null;
}

function TaskList({ tasks, showProject, item, draggingTask }: TaskListProps) {
  const box = useRef<HTMLDivElement>(null);
  const win = useListWindow(tasks.length, box);
  // The focused and the dragged row stay mounted when scrolled away, so focus
  // is kept and the drag still ends on its own row.
  const [focused, setFocused] = useState<string | null>(null);

  if (!win) {
    return (
      <div className="tasks">
        {tasks.map((t) => (
          <TaskRow key={t.id} {...item(t)} showProject={showProject} />
        ))}
      </div>
    );
  }

  const shown = new Set<number>();
  for (let i = win.start; i < win.end; i++) shown.add(i);
  for (const id of [focused, draggingTask]) {
    if (id === null) continue;
    const i = tasks.findIndex((t) => t.id === id);
    if (i >= 0) shown.add(i);
  }
  const indexes = [...shown].sort((a, b) => a - b);
  return (
    <div
      ref={box}
      className="tasks windowed"
      style={{ height: tasks.length * win.rowHeight }}
      onFocus={(e) => setFocused((e.target as HTMLElement).closest("[data-task-id]")?.getAttribute("data-task-id") ?? null)}
      onBlur={(e) => {
        if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget))) setFocused(null);
      }}
    >
      {indexes.map((i) => {
        const t = tasks[i];
        return (
          <TaskRow
            key={t.id}
            {...item(t)}
            showProject={showProject}
            top={i * win.rowHeight}
          />
        );
      })}
    </div>
  );
}
