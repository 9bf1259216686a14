import type { Task } from "./types";

/** Open tasks per project id. */
export function openTasksByProject(tasks: readonly Task[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const t of tasks) if (!t.completed) counts.set(t.projectId, (counts.get(t.projectId) ?? 0) + 1);
  return counts;
}

export interface OpenCounts {
  byProject: ReadonlyMap<string, number>;
  total: number;
}

function countOpen(tasks: readonly Task[]): OpenCounts {
  const byProject = openTasksByProject(tasks);
  let total = 0;
  for (const n of byProject.values()) total += n;
  return { byProject, total };
}

/**
 * Open counts that follow one task list from change to change. Tasks are never
 * changed in place, so when a list keeps its length only the entries that are
 * other objects than before can change a count: a tick-off adjusts two numbers
 * instead of counting the whole list again.
 */
export function createOpenCounter(): (tasks: readonly Task[]) => OpenCounts {
  let last: readonly Task[] | null = null;
  let counts: OpenCounts = { byProject: new Map(), total: 0 };
  return (tasks) => {
    if (tasks === last) return counts;
    if (last === null || last.length !== tasks.length) {
      counts = countOpen(tasks);
    } else {
      let byProject: Map<string, number> | null = null;
      let total = counts.total;
      const add = (t: Task, d: number) => {
        if (t.completed) return;
        byProject ??= new Map(counts.byProject);
        const n = (byProject.get(t.projectId) ?? 0) + d;
        if (n === 0) byProject.delete(t.projectId);
        else byProject.set(t.projectId, n);
        total += d;
      };
      for (let i = 0; i < tasks.length; i++) {
        const before = last[i];
        const now = tasks[i];
        if (before === now) continue;
        add(before, -1);
        add(now, 1);
      }
      if (byProject) counts = { byProject, total };
    }
    last = tasks;
    return counts;
  };
}

export function openDueOn(tasks: readonly Task[], date: string): number {
  return tasks.reduce((n, t) => (!t.completed && t.dueDate === date ? n + 1 : n), 0);
}
