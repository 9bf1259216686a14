import { useState } from "react";
import { Check } from "lucide-react";
import { colorForCount, projectColors } from "../../model/colors";
import type { Project } from "../../model/types";
import type { ProjectDraft } from "../../state/editing";
import { ModalForm } from "./Backdrop";

interface Props {
  /** The project being edited, or null to create one. */
  project: Project | null;
  /** How many projects there are now: a new one is offered the next colour. */
  projectCount: number;
  /** Called with the fields, the name not blank. */
  onSubmit(draft: ProjectDraft): void;
  onClose(): void;
}

export function ProjectDialog({ project, projectCount, onSubmit, onClose }: Props) {
  const [fields, setFields] = useState<ProjectDraft>(() =>
    project
      ? { name: project.name, description: project.description, color: project.color }
      : { name: "", description: "", color: colorForCount(projectCount) },
  );
  const set = (patch: Partial<ProjectDraft>) => setFields((f) => ({ ...f, ...patch }));
  const blank = fields.name.trim() === "";
  const create = project === null;
  return (
    <ModalForm
      caption={create ? "New project" : "Edit project"}
      heading={create ? "Create a home for your tasks" : "Update this project"}
      onClose={onClose}
      onSubmit={() => !blank && onSubmit(fields)}
    >
      <label className="field">
        <span>Project name</span>
        <input autoFocus dir="auto" value={fields.name} placeholder="e.g. Client launch" onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label className="field">
        <span>
          Description <i>optional</i>
        </span>
        <textarea
          dir="auto"
          value={fields.description}
          placeholder="What is this project about?"
          onChange={(e) => set({ description: e.target.value })}
        />
      </label>
      <div className="field">
        <span>Color</span>
        <div className="colors">
          {projectColors.map((c) => (
            <button
              key={c}
              type="button"
              aria-label={c}
              className={c === fields.color ? "selected" : undefined}
              style={{ background: c }}
              onClick={() => set({ color: c })}
            >
              {c === fields.color && <Check />}
            </button>
          ))}
        </div>
      </div>
      <div className="modal-actions">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="primary" disabled={blank}>
          {create ? "Create project" : "Save changes"}
        </button>
      </div>
    </ModalForm>
  );
}
