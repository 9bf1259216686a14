import { useState, type FormEvent } from "react";
import { Calendar, Flag, Folder } from "lucide-react";
import type { Priority, Project } from "../../model/types";
import type { TaskDraft } from "../../state/editing";

export interface ComposerDraft extends TaskDraft {
  /** The project last chosen in the composer's list; "" when none. */
  project: string;
}

const emptyFields = { title: "", note: "", dueDate: "", priority: "medium" as Priority };

interface Props {
  open: boolean;
  /** The project list is offered only in the all-tasks scope. */
  projects: Project[] | null;
  /** Raised when the composer's task was made elsewhere (after a new project): the fields clear. */
  madeCount: number;
  /** Returns whether the task was made; if so the fields clear, the chosen project stays. */
  onSubmit(draft: ComposerDraft): boolean;
  onCancel(): void;
}

/**
 * Stays mounted while closed, drawing nothing, so its text survives Cancel and
 * Escape until its task is made.
 */
export function TaskComposer({ open, projects, madeCount, onSubmit, onCancel }: Props) {
  const [draft, setDraft] = useState<ComposerDraft>({ ...emptyFields, project: "" });
  const [clearedFor, setClearedFor] = useState(madeCount);
  if (clearedFor !== madeCount) {
    setClearedFor(madeCount);
    setDraft((d) => ({ ...emptyFields, project: d.project }));
  }
  if (!open) return null;

  const set = (patch: Partial<ComposerDraft>) => setDraft((d) => ({ ...d, ...patch }));
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (draft.title.trim() === "") return;
    if (onSubmit(draft)) setDraft((d) => ({ ...emptyFields, project: d.project }));
  };
  const chosen = projects?.some((p) => p.id === draft.project) ? draft.project : projects?.[0]?.id;
  return (
    <form className="composer" onSubmit={submit}>
      <span className="fake-check" />
      <div>
        <input
          autoFocus
          dir="auto"
          value={draft.title}
          placeholder="What needs to get done?"
          onChange={(e) => set({ title: e.target.value })}
        />
        <input
          className="note-input"
          dir="auto"
          value={draft.note}
          placeholder="Add a note — optional"
          onChange={(e) => set({ note: e.target.value })}
        />
        <div className="options">
          {projects && projects.length > 0 && (
            <label>
              <Folder />
              <select value={chosen} onChange={(e) => set({ project: e.target.value })}>
                {projects.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          <label>
            <Calendar />
            <input
              type="date"
              value={draft.dueDate}
              data-empty={draft.dueDate === "" || undefined}
              onChange={(e) => set({ dueDate: e.target.value })}
            />
          </label>
          <label>
            <Flag />
            <select value={draft.priority} onChange={(e) => set({ priority: e.target.value as Priority })}>
              <option value="low">Low priority</option>
              <option value="medium">Medium priority</option>
              <option value="high">High priority</option>
            </select>
          </label>
        </div>
      </div>
      <div className="composer-actions">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="primary small" disabled={draft.title.trim() === ""}>
          Add task
        </button>
      </div>
    </form>
  );
}
