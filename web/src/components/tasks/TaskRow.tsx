import { memo, type CSSProperties } from "react";
import type { Project, Task } from "../../model/types";
import { drawnColor } from "../../model/colors";
import { isOverdue, type DropSide } from "../../model/views";
import { DonePop, DueChip, PriorityChip } from "./chips";
import { checkIcon, pencilIcon } from "./rowIcons";
import { dragHandlers, itemClasses, type DragCallbacks } from "./drag";

export interface TaskItemProps {
  task: Task;
  /** The task's project; undefined when it names none. */
  project: Project | undefined;
  today: string;
  donePop: boolean;
  dragging: boolean;
  drop: DropSide | null;
  /** Present only in manual order. */
  drag: DragCallbacks | null;
  onToggle(task: Task): void;
  onOpen(task: Task): void;
  style?: CSSProperties;
}

export interface TaskRowProps extends TaskItemProps {
  showProject: boolean;
  /** In a windowed list: the row's offset from the top of the list, in pixels. */
  top?: number;
}

export const TaskRow = memo(function TaskRow(props: TaskRowProps) {
  const { task, project, today, drag } = props;
  const overdue = isOverdue(task, today);
  const dnd = drag ? dragHandlers(task.id, drag) : null;
  return (
    <article
      className={itemClasses("task", task.completed, !!drag, props.dragging, props.drop)}
      data-task-id={task.id}
      style={props.top === undefined ? props.style : { position: "absolute", top: props.top, left: 0, right: 0 }}
      {...dnd}
    >
      <button type="button" className="check" draggable={drag ? true : undefined} onClick={() => props.onToggle(task)}>
        {task.completed && checkIcon}
      </button>
      <button type="button" className="task-body" draggable={drag ? true : undefined} onClick={() => props.onOpen(task)}>
        <b dir="auto">{task.title}</b>
        <span>
          {props.showProject && project && (
            <em className="project">
              <i style={{ background: drawnColor(project.color) }} />
              <span dir="auto">{project.name}</span>
            </em>
          )}
          {task.dueDate && <DueChip task={task} overdue={overdue} />}
          <PriorityChip task={task} />
        </span>
      </button>
      <button type="button" className="edit" aria-label={`Edit ${task.title}`} onClick={() => props.onOpen(task)}>
        {pencilIcon}
      </button>
      {props.donePop && <DonePop />}
    </article>
  );
});
