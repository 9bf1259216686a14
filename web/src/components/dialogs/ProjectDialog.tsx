import { Check } from "lucide-react";
import { projectColors } from "../../model/colors";
import { ModalForm, ModalHead } from "./Backdrop";

export interface ProjectFields {
  name: string;
  description: string;
  color: string;
}

interface Props {
  mode: "create" | "edit";
  fields: ProjectFields;
  onChange(patch: Partial<ProjectFields>): void;
  onSubmit(): void;
  onClose(): void;
}

export function ProjectDialog({ mode, fields, onChange, onSubmit, onClose }: Props) {
  const create = mode === "create";
  return (
    <ModalForm onClose={onClose} onSubmit={onSubmit}>
      <ModalHead
        caption={create ? "New project" : "Edit project"}
        heading={create ? "Create a home for your tasks" : "Update this project"}
        onClose={onClose}
      />
      <label className="field">
        <span>Project name</span>
        <input
          autoFocus
          value={fields.name}
          placeholder="e.g. Client launch"
          onChange={(e) => onChange({ name: e.target.value })}
        />
      </label>
      <label className="field">
        <span>
          Description <i>optional</i>
        </span>
        <textarea
          value={fields.description}
          placeholder="What is this project about?"
          onChange={(e) => onChange({ description: e.target.value })}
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
              onClick={() => onChange({ color: c })}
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
        <button type="submit" className="primary" disabled={fields.name.trim() === ""}>
          {create ? "Create project" : "Save changes"}
        </button>
      </div>
    </ModalForm>
  );
}
