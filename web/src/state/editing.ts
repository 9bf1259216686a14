// Every hand edit of the workspace as a pure step from the latest workspace to
// the next one. New records are built beforehand (ids and times are not pure),
// so a step run twice gives the same result.
import { newId } from "../model/ids";
import { nowIso } from "../model/dates";
import type { AppData, Note, Priority, Project, Task } from "../model/types";
import type { DropSide, Scope } from "../model/views";

export interface TaskDraft {
  title: string;
  note: string;
  dueDate: string;
  priority: Priority;
}

export interface ProjectDraft {
  name: string;
  description: string;
  color: string;
}

/** Where the composer's task goes: null when there is no project at all. */
export function composerTarget(data: AppData, scope: Scope, composerProject: string): string | null {
  if (scope !== "all") return scope;
  if (data.projects.some((p) => p.id === composerProject)) return composerProject;
  return data.projects[0]?.id ?? null;
}

export function makeTask(projectId: string, draft: TaskDraft, now = nowIso()): Task {
  return {
    id: newId("task"),
    projectId,
    title: draft.title.trim(),
    note: draft.note.trim(),
    dueDate: draft.dueDate,
    priority: draft.priority,
    completed: false,
    createdAt: now,
  };
}

export function makeProject(draft: ProjectDraft, now = nowIso()): Project {
  return {
    id: newId("project"),
    name: draft.name.trim(),
    description: draft.description.trim(),
    color: draft.color,
    createdAt: now,
  };
}

export function makeNote(projectId: string, now = nowIso()): Note {
  return { id: newId("note"), projectId, title: "", body: "", createdAt: now, updatedAt: now };
}

export function addTask(latest: AppData, task: Task): AppData {
  return { ...latest, tasks: [task, ...latest.tasks] };
}

/** Flips the task as it stands in the latest workspace, so two quick clicks cancel out. */
export function toggleTaskDone(latest: AppData, id: string, now = nowIso()): AppData {
  const tasks = latest.tasks.map((t) => {
    if (t.id !== id) return t;
    if (t.completed) {
      const { completedAt: _dropped, ...open } = t;
      return { ...open, completed: false };
    }
    return { ...t, completed: true, completedAt: now };
  });
  return { ...latest, tasks };
}

export function saveTask(latest: AppData, copy: Task): AppData {
  const edited = { ...copy, title: copy.title.trim() };
  return { ...latest, tasks: latest.tasks.map((t) => (t.id === copy.id ? edited : t)) };
}

export function deleteTask(latest: AppData, id: string): AppData {
  return { ...latest, tasks: latest.tasks.filter((t) => t.id !== id) };
}

/** The completed tasks that "Clear completed" would remove; status filter and search do not narrow it. */
export function completedInScope(data: AppData, scope: Scope): Task[] {
  return data.tasks.filter((t) => t.completed && (scope === "all" || t.projectId === scope));
}

export function removeTasks(latest: AppData, ids: ReadonlySet<string>): AppData {
  return { ...latest, tasks: latest.tasks.filter((t) => !ids.has(t.id)) };
}

export function addProject(latest: AppData, project: Project): AppData {
  return { ...latest, projects: [...latest.projects, project] };
}

export function updateProject(latest: AppData, id: string, draft: ProjectDraft): AppData {
  const projects = latest.projects.map((p) =>
    p.id === id ? { ...p, name: draft.name.trim(), description: draft.description.trim(), color: draft.color } : p,
  );
  return { ...latest, projects };
}

/** Appends a copy of the project with its open tasks and all its notes; the copy gets `copyId`. */
export function duplicateProject(latest: AppData, id: string, copyId: string, now = nowIso()): AppData {
  const source = latest.projects.find((p) => p.id === id);
  if (!source) return latest;
  const copy: Project = { ...source, id: copyId, name: `${source.name} copy`, createdAt: now };
  const tasks: Task[] = latest.tasks
    .filter((t) => t.projectId === id && !t.completed)
    .map((t) => ({
      id: newId("task"),
      projectId: copyId,
      title: t.title,
      note: t.note,
      dueDate: t.dueDate,
      priority: t.priority,
      completed: false,
      createdAt: now,
    }));
  const notes: Note[] = latest.notes
    .filter((n) => n.projectId === id)
    .map((n) => ({ ...n, id: newId("note"), projectId: copyId }));
  return {
    projects: [...latest.projects, copy],
    tasks: [...latest.tasks, ...tasks],
    notes: [...latest.notes, ...notes],
  };
}

export function deleteProject(latest: AppData, id: string): AppData {
  return {
    projects: latest.projects.filter((p) => p.id !== id),
    tasks: latest.tasks.filter((t) => t.projectId !== id),
    notes: latest.notes.filter((n) => n.projectId !== id),
  };
}

export function createNote(latest: AppData, note: Note): AppData {
  return { ...latest, notes: [note, ...latest.notes] };
}

export function setNoteBody(latest: AppData, id: string, body: string, now = nowIso()): AppData {
  return { ...latest, notes: latest.notes.map((n) => (n.id === id ? { ...n, body, updatedAt: now } : n)) };
}

export function removeNote(latest: AppData, id: string): AppData {
  return { ...latest, notes: latest.notes.filter((n) => n.id !== id) };
}

// The reordered workspace, or the same object when the drop changes nothing.
export function moveTask(
  data: AppData,
  draggedId: string | null,
  targetId: string,
  side: DropSide,
  boardGrouped: boolean,
): AppData {
  if (draggedId === null || draggedId === targetId) return data;
  const from = data.tasks.findIndex((t) => t.id === draggedId);
  const target = data.tasks.find((t) => t.id === targetId);
  if (from < 0 || !target) return data;
  const dragged = data.tasks[from];
  if (boardGrouped && dragged.projectId !== target.projectId) return data;
  const tasks = data.tasks.slice();
  tasks.splice(from, 1);
  const at = tasks.indexOf(target);
  tasks.splice(side === "before" ? at : at + 1, 0, dragged);
  return { ...data, tasks };
}

// The questions asked before destructive changes.
export const deleteTaskQuestion = (title: string) => `Delete \u201c${title}\u201d?`;
export const clearCompletedQuestion = (n: number) => `Remove ${n} completed ${n === 1 ? "task" : "tasks"}?`;
export const deleteProjectQuestion = (name: string) => `Delete \u201c${name}\u201d and all its tasks?`;
