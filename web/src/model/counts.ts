import type { Task } from "./types";

/** Open tasks per project id. */
export function openTasksByProject(tasks: readonly Task[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const t of tasks) if (!t.completed) counts.set(t.projectId, (counts.get(t.projectId) ?? 0) + 1);
  return counts;
}

export function openTaskCount(tasks: readonly Task[]): number {
  return tasks.reduce((n, t) => (t.completed ? n : n + 1), 0);
}

export function openDueOn(tasks: readonly Task[], date: string): number {
  return tasks.reduce((n, t) => (!t.completed && t.dueDate === date ? n + 1 : n), 0);
}
