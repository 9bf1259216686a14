import { CircleCheck } from "lucide-react";
import { dateFromToday, dueLabel } from "../../model/dates";
import type { Task } from "../../model/types";
import { calendarIcon, flagIcon } from "./rowIcons";

// Locale date formatting costs about a millisecond a call in the web view, and
// a screen of rows shows only a few distinct dates: keep the labels per day.
let labelsDay = "";
const labels = new Map<string, string>();
function cachedDueLabel(date: string): string {
  const today = dateFromToday(0);
  if (today !== labelsDay) {
    labels.clear();
    labelsDay = today;
  }
  let label = labels.get(date);
  if (label === undefined) {
    label = dueLabel(date);
    labels.set(date, label);
  }
  return label;
}

export function DueChip({ task, overdue }: { task: Task; overdue: boolean }) {
  return (
    <em className={overdue ? "overdue" : undefined}>
      {calendarIcon}
      {overdue ? "Overdue · " : ""}
      {cachedDueLabel(task.dueDate)}
    </em>
  );
}

export function PriorityChip({ task }: { task: Task }) {
  return (
    <em className={`priority ${task.priority}`}>
      {flagIcon}
      {task.priority}
    </em>
  );
}

export function DonePop() {
  return (
    <span className="done-pop">
      <CircleCheck />
      Done
    </span>
  );
}
