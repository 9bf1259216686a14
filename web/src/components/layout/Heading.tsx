import { memo } from "react";
import { Copy, Ellipsis, LayoutGrid, Pencil, Trash2 } from "lucide-react";
import type { Project } from "../../model/types";
import { drawnColor } from "../../model/colors";

export const WORKSPACE_DESCRIPTION = "A clear view of every task, across every project.";

interface Props {
  project: Project | undefined;
  menuOpen: boolean;
  onToggleMenu: () => void;
  onEditProject: (project: Project) => void;
  onDuplicateProject: (project: Project) => void;
  onDeleteProject: (project: Project) => void;
}

export const Heading = memo(function Heading({ project, menuOpen, onToggleMenu, onEditProject, onDuplicateProject, onDeleteProject }: Props) {
  return (
    <section className="heading">
      <div className="eyebrow">
        {project ? (
          <>
            <i style={{ background: drawnColor(project.color) }} />
            Project
          </>
        ) : (
          <>
            <LayoutGrid />
            Workspace
          </>
        )}
      </div>
      <div className="title-row">
        <div>
          <h1 dir="auto">{project ? project.name : "All tasks"}</h1>
          <p dir="auto">{project?.description || WORKSPACE_DESCRIPTION}</p>
        </div>
        {project && (
          <div className="menu-wrap">
            <button
              type="button"
              className="icon bordered"
              aria-label="Project menu"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={onToggleMenu}
            >
              <Ellipsis />
            </button>
            {menuOpen && (
              <div className="menu" role="menu">
                <button type="button" className="neutral" onClick={() => onEditProject(project)}>
                  <Pencil />
                  Edit project
                </button>
                <button type="button" className="neutral" onClick={() => onDuplicateProject(project)}>
                  <Copy />
                  Duplicate project
                </button>
                <button type="button" onClick={() => onDeleteProject(project)}>
                  <Trash2 />
                  Delete project
                </button>
              </div>
            )}
          </div>
        )}
      </div>
    </section>
  );
});
