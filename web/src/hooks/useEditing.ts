// The hand edits of the workspace, each one workspace operation built from the
// pure steps in state/editing.ts, plus what each does to what is open.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";
import type { Project, Task } from "../model/types";
import type { DropSide, Scope, StatusFilter } from "../model/views";
import { newId } from "../model/ids";
import type { ComposerDraft } from "../components/dialogs/TaskComposer";
import * as edit from "../state/editing";
import { ask, closeDialog, decline, show, type Overlay, type Question } from "../state/overlay";
import type { Workspace } from "./useWorkspace";

interface Needs {
  ws: Workspace;
  scope: Scope;
  selectScope(scope: Scope, status?: StatusFilter): void;
  setScope(scope: Scope): void;
  setOverlay: Dispatch<SetStateAction<Overlay>>;
}

export function useEditing({ ws, scope, selectScope, setScope, setOverlay }: Needs) {
  const { updateWorkspace, latest } = ws;
  const [donePopTask, setDonePopTask] = useState<string | null>(null);
  // Raised when the composer's task is made by the project dialog, which clears the composer.
  const [composerMade, setComposerMade] = useState(0);

  const toggleTaskDone = useCallback(
    (task: Task) => {
      const current = latest().tasks.find((t) => t.id === task.id);
      if (!current) return;
      updateWorkspace((w) => edit.toggleTaskDone(w, task.id));
      if (!current.completed) {
        setDonePopTask(task.id);
        window.setTimeout(() => setDonePopTask((id) => (id === task.id ? null : id)), 650);
      }
    },
    [latest, updateWorkspace],
  );

  /** The composer's "Add task": false when a project must be made first (the project dialog opens). */
  const submitComposer = useCallback(
    (draft: ComposerDraft): boolean => {
      const target = edit.composerTarget(latest(), scope, draft.project);
      if (target === null) {
        setOverlay((o) => show(o, { kind: "project", project: null, pendingTask: draft }));
        return false;
      }
      const task = edit.makeTask(target, draft);
      updateWorkspace((w) => edit.addTask(w, task));
      setOverlay((o) => ({ ...o, composer: false }));
      return true;
    },
    [latest, scope, updateWorkspace, setOverlay],
  );

  const saveTask = useCallback(
    (copy: Task) => {
      updateWorkspace((w) => edit.saveTask(w, copy));
      setOverlay(closeDialog);
    },
    [updateWorkspace, setOverlay],
  );

  /** The task dialog's "Delete": asks first; the task dialog stays open under the question. */
  const deleteTask = useCallback(
    (id: string) => {
      const task = latest().tasks.find((t) => t.id === id);
      if (task) setOverlay((o) => ask(o, { kind: "delete-task", task }));
    },
    [latest, setOverlay],
  );

  const clearCompleted = useCallback(() => {
    const done = edit.completedInScope(latest(), scope);
    if (done.length > 0) setOverlay((o) => ask(o, { kind: "clear-completed", ids: done.map((t) => t.id) }));
  }, [latest, scope, setOverlay]);

  /** The project dialog's confirm: creates (with the composer's waiting task, if any) or edits. */
  const submitProject = useCallback(
    (editing: Project | null, pendingTask: edit.TaskDraft | null, draft: edit.ProjectDraft) => {
      if (editing) {
        updateWorkspace((w) => edit.updateProject(w, editing.id, draft));
        setOverlay(closeDialog);
        return;
      }
      const project = edit.makeProject(draft);
      const task = pendingTask && pendingTask.title.trim() !== "" ? edit.makeTask(project.id, pendingTask) : null;
      updateWorkspace((w) => {
        const next = edit.addProject(w, project);
        return task ? edit.addTask(next, task) : next;
      });
      setScope(project.id);
      if (task) {
        setComposerMade((n) => n + 1);
        setOverlay((o) => ({ ...closeDialog(o), composer: false }));
      } else {
        setOverlay(closeDialog);
      }
    },
    [updateWorkspace, setScope, setOverlay],
  );

  const duplicateProject = useCallback(
    (project: Project) => {
      const copyId = newId("project");
      updateWorkspace((w) => edit.duplicateProject(w, project.id, copyId));
      selectScope(copyId);
    },
    [updateWorkspace, selectScope],
  );

  /** The project menu's "Delete project": asks first; the menu stays open under the question. */
  const deleteProject = useCallback(
    (project: Project) => setOverlay((o) => ask(o, { kind: "delete-project", project })),
    [setOverlay],
  );

  /** Yes to the question: the removal it names. */
  const answerYes = useCallback(
    (question: Question) => {
      switch (question.kind) {
        case "delete-task":
          updateWorkspace((w) => edit.deleteTask(w, question.task.id));
          setOverlay(closeDialog);
          return;
        case "clear-completed": {
          const ids = new Set(question.ids);
          updateWorkspace((w) => edit.removeTasks(w, ids));
          setOverlay(decline);
          return;
        }
        case "delete-project":
          updateWorkspace((w) => edit.deleteProject(w, question.project.id));
          setOverlay(decline);
          selectScope("all");
      }
    },
    [updateWorkspace, setOverlay, selectScope],
  );

  const moveTask = useCallback(
    (dragged: string | null, target: string, side: DropSide, boardGrouped: boolean) =>
      updateWorkspace((w) => edit.moveTask(w, dragged, target, side, boardGrouped)),
    [updateWorkspace],
  );

  // Note operations for the notes panel.
  const createNote = useCallback(() => {
    const note = edit.makeNote(scope);
    updateWorkspace((w) => edit.createNote(w, note));
    return note.id;
  }, [scope, updateWorkspace]);
  const setNoteBody = useCallback(
    (id: string, body: string) => updateWorkspace((w) => edit.setNoteBody(w, id, body)),
    [updateWorkspace],
  );
  const removeNote = useCallback((id: string) => updateWorkspace((w) => edit.removeNote(w, id)), [updateWorkspace]);

  return {
    donePopTask,
    composerMade,
    toggleTaskDone,
    submitComposer,
    saveTask,
    deleteTask,
    clearCompleted,
    submitProject,
    duplicateProject,
    deleteProject,
    answerYes,
    moveTask,
    createNote,
    setNoteBody,
    removeNote,
  };
}
