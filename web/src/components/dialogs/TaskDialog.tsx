import { Trash2 } from "lucide-react";
import type { Priority, Project, Task } from "../../model/types";
import { ModalForm, ModalHead } from "./Backdrop";

interface Props {
  task: Task;
  projects: Project[];
  onChange(copy: Task): void;
  onSave(): void;
  onDelete(id: string): void;
  onClose(): void;
}

export function TaskDialog({ task, projects, onChange, onSave, onDelete, onClose }: Props) {
  const set = (patch: Partial<Task>) => onChange({ ...task, ...patch });
  return (
    <ModalForm onClose={onClose} onSubmit={onSave}>
      <ModalHead caption="Task details" heading="Keep the next step clear" onClose={onClose} />
      <label className="field">
        <span>Task</span>
        <input autoFocus value={task.title} onChange={(e) => set({ title: e.target.value })} />
      </label>
      <label className="field">
        <span>
          Notes <i>optional</i>
        </span>
        <textarea value={task.note} placeholder="Add helpful context..." onChange={(e) => set({ note: e.target.value })} />
      </label>
      <div className="split">
        <label className="field">
          <span>Due date</span>
          <input type="date" value={task.dueDate} onChange={(e) => set({ dueDate: e.target.value })} />
        </label>
        <label className="field">
          <span>Priority</span>
          <select value={task.priority} onChange={(e) => set({ priority: e.target.value as Priority })}>
            <option value="low">Low</option>
            <option value="medium">Medium</option>
            <option value="high">High</option>
          </select>
        </label>
      </div>
      <label className="field">
        <span>Project</span>
        <select value={task.projectId} onChange={(e) => set({ projectId: e.target.value })}>
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      <div className="modal-actions spread">
        <button type="button" className="danger" onClick={() => onDelete(task.id)}>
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
