import type { FormEvent } from "react";
import { Calendar, Flag, Folder } from "lucide-react";
import type { Priority, Project } from "../../model/types";

export interface ComposerFields {
  title: string;
  note: string;
  due: string;
  priority: Priority;
  project: string;
}

interface Props {
  fields: ComposerFields;
  /** The project list is offered only in the all-tasks scope. */
  projects: Project[] | null;
  onChange(patch: Partial<ComposerFields>): void;
  onSubmit(): void;
  onCancel(): void;
}

export function TaskComposer({ fields, projects, onChange, onSubmit, onCancel }: Props) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  const chosen = projects?.some((p) => p.id === fields.project) ? fields.project : projects?.[0]?.id;
  return (
    <form className="composer" onSubmit={submit}>
      <span className="fake-check" />
      <div>
        <input
          autoFocus
          value={fields.title}
          placeholder="What needs to get done?"
          onChange={(e) => onChange({ title: e.target.value })}
        />
        <input
          className="note-input"
          value={fields.note}
          placeholder="Add a note — optional"
          onChange={(e) => onChange({ note: e.target.value })}
        />
        <div className="options">
          {projects && projects.length > 0 && (
            <label>
              <Folder />
              <select value={chosen} onChange={(e) => onChange({ project: e.target.value })}>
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
            <input type="date" value={fields.due} onChange={(e) => onChange({ due: e.target.value })} />
          </label>
          <label>
            <Flag />
            <select value={fields.priority} onChange={(e) => onChange({ priority: e.target.value as Priority })}>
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
        <button type="submit" className="primary small" disabled={fields.title.trim() === ""}>
          Add task
        </button>
      </div>
    </form>
  );
}
