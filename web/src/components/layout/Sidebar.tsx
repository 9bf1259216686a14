import { memo, useMemo, useState } from "react";
import { Archive, Check, Inbox, LayoutGrid, LifeBuoy, Plus, Scroll, Settings, ShieldCheck, Sparkles } from "lucide-react";
import type { InfoPage, Project, StatusFilter, Task } from "../../model/types";
import { drawnColor } from "../../model/colors";
import { createOpenCounter } from "../../model/counts";

interface Props {
  projects: readonly Project[];
  tasks: readonly Task[];
  scope: string;
  statusFilter: StatusFilter;
  completedCount: number;
  updateDot: boolean;
  onSelectScope: (scope: string, status?: StatusFilter) => void;
  onCreateProject: () => void;
  onOpenSettings: () => void;
  onOpenInfo: (page: InfoPage) => void;
}

const navEntries = [
  { label: "All tasks", status: "all", Icon: LayoutGrid },
  { label: "Open work", status: "active", Icon: Inbox },
  { label: "Completed", status: "completed", Icon: Archive },
] as const;

export const Sidebar = memo(function Sidebar(props: Props) {
  const { projects, tasks, scope, statusFilter, completedCount, updateDot } = props;
  // Every keystroke in the search box renders the sidebar; the counts change only with the tasks.
  const [countOpen] = useState(createOpenCounter);
  const { byProject: openByProject, total: openTotal } = useMemo(() => countOpen(tasks), [countOpen, tasks]);

  return (
    <aside className="sidebar">
      <div className="brand">
        <span>
          <Check size={20} strokeWidth={3} />
        </span>
        Tickwell
      </div>

      <nav>
        {navEntries.map(({ label, status, Icon }) => (
          <button
            key={status}
            type="button"
            className={scope === "all" && statusFilter === status ? "nav active" : "nav"}
            onClick={() => props.onSelectScope("all", status)}
          >
            <Icon />
            <b>{label}</b>
            {status === "all" && <i>{openTotal}</i>}
          </button>
        ))}
      </nav>

      <div className="side-heading">
        <span>Projects</span>
        <button type="button" aria-label="Create project" onClick={props.onCreateProject}>
          <Plus />
        </button>
      </div>

      <div className="projects">
        {projects.map((project) => (
          <ProjectEntry
            key={project.id}
            project={project}
            active={scope === project.id}
            open={openByProject.get(project.id) ?? 0}
            onSelectScope={props.onSelectScope}
          />
        ))}
      </div>

      <div className="tip">
        <Sparkles />
        <div>
          <b>Small steps count.</b>
          <span>{completedCount > 0 ? `${completedCount} ticked off here.` : "Tick off your first task."}</span>
        </div>
      </div>

      <div className="side-footer">
        <button type="button" className="dot-anchor" onClick={props.onOpenSettings}>
          <Settings />
          Data
          {updateDot && <i className="update-dot" title="Something new in Data & updates" />}
        </button>
        <button type="button" onClick={() => props.onOpenInfo("privacy")}>
          <ShieldCheck />
          Privacy
        </button>
        <button type="button" onClick={() => props.onOpenInfo("terms")}>
          <Scroll />
          Terms
        </button>
        <button type="button" onClick={() => props.onOpenInfo("support")}>
          <LifeBuoy />
          Support
        </button>
      </div>
    </aside>
  );
});

interface EntryProps {
  project: Project;
  active: boolean;
  open: number;
  onSelectScope: (scope: string) => void;
}

// A change of scope or of one project's count draws only the entries it changes.
const ProjectEntry = memo(function ProjectEntry({ project, active, open, onSelectScope }: EntryProps) {
  return (
    <button type="button" className={active ? "project active" : "project"} onClick={() => onSelectScope(project.id)}>
      <span style={{ background: drawnColor(project.color) }} />
      <b dir="auto">{project.name}</b>
      {open > 0 && <i>{open}</i>}
    </button>
  );
});
