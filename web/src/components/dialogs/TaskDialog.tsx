import { useState } from "react";
import { Trash2 } from "lucide-react";
import type { Priority, Project, Task } from "../../model/types";
import { ModalForm } from "./Backdrop";

interface Props {
  /** The task as it was when the dialog opened; the dialog edits a copy. */
  task: Task;
  projects: Project[];
  /** Called with the edited copy, its title not blank. */
  onSave(copy: Task): void;
  onDelete(id: string): void;
  onClose(): void;
}

export function TaskDialog({ task, projects, onSave, onDelete, onClose }: Props) {
  const [copy, setCopy] = useState<Task>(() => ({ ...task }));
  const set = (patch: Partial<Task>) => setCopy((c) => ({ ...c, ...patch }));
  // A task whose project is gone (after an import) shows no project as chosen, so any pick files it.
  const filed = projects.some((p) => p.id === copy.projectId);
  const save = () => {
    if (copy.title.trim() !== "") onSave(copy);
  };
  return (
    <ModalForm caption="Task details" heading="Keep the next step clear" onClose={onClose} onSubmit={save}>
      <label className="field">
        <span>Task</span>
        <input autoFocus dir="auto" value={copy.title} onChange={(e) => set({ title: e.target.value })} />
      </label>
      <label className="field">
        <span>
          Notes <i>optional</i>
        </span>
        <textarea dir="auto" value={copy.note} placeholder="Add helpful context..." onChange={(e) => set({ note: e.target.value })} />
      </label>
      <div className="split">
        <label className="field">
          <span>Due date</span>
          <input
            type="date"
            value={copy.dueDate}
            data-empty={copy.dueDate === "" || undefined}
            onChange={(e) => set({ dueDate: e.target.value })}
          />
        </label>
        <label className="field">
          <span>Priority</span>
          <select value={copy.priority} onChange={(e) => set({ priority: e.target.value as Priority })}>
            <option value="low">Low</option>
            <option value="medium">Medium</option>
            <option value="high">High</option>
          </select>
        </label>
      </div>
      <label className="field">
        <span>Project</span>
        <select value={filed ? copy.projectId : ""} onChange={(e) => set({ projectId: e.target.value })}>
          {!filed && <option value="" disabled />}
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      <div className="modal-actions spread">
        <button type="button" className="danger" onClick={() => onDelete(copy.id)}>
          <Trash2 />
          Delete
        </button>
        <div>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary">
            Save changes
          </button>
        </div>
      </div>
    </ModalForm>
  );
}
