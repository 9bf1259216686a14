import { memo, type CSSProperties } from "react";
import { isOverdue } from "../../model/views";
import { drawnColor } from "../../model/colors";
import { DonePop, DueChip, PriorityChip } from "./chips";
import { checkIcon } from "./rowIcons";
import { dragHandlers, itemClasses } from "./drag";
import type { TaskItemProps } from "./TaskRow";

export const TaskCard = memo(function TaskCard(props: TaskItemProps) {
  const { task, project, today, drag } = props;
  const overdue = isOverdue(task, today);
  const dnd = drag ? dragHandlers(task.id, drag) : null;
  const showMeta = task.dueDate !== "" || task.priority !== "medium";
  const style = { ...props.style, "--note": project ? drawnColor(project.color) : "var(--faint)" } as CSSProperties;
  return (
    <article
      className={itemClasses("note", task.completed, !!drag, props.dragging, props.drop)}
      data-task-id={task.id}
      style={style}
      {...dnd}
    >
      <button
        type="button"
        className="check"
        aria-label={`${task.completed ? "Reopen" : "Tick off"} ${task.title}`}
        draggable={drag ? true : undefined}
        onClick={() => props.onToggle(task)}
      >
        {task.completed && checkIcon}
      </button>
      <button type="button" className="note-body" draggable={drag ? true : undefined} onClick={() => props.onOpen(task)}>
        <b dir="auto">{task.title}</b>
        {task.note !== "" && <p dir="auto">{task.note}</p>}
        {showMeta && (
          <span>
            {task.dueDate && <DueChip task={task} overdue={overdue} />}
            {task.priority !== "medium" && <PriorityChip task={task} />}
          </span>
        )}
      </button>
      {props.donePop && <DonePop />}
    </article>
  );
});
