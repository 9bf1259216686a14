// The dialog that the overlay names, drawn after the main column.
import { memo } from "react";
import type { AppData, Project, Task } from "../../model/types";
import type { ProjectDraft, TaskDraft } from "../../state/editing";
import type { Dialog } from "../../state/overlay";
import { ProjectDialog } from "../dialogs/ProjectDialog";
import { TaskDialog } from "../dialogs/TaskDialog";
import { InfoModal } from "../mounts/info";
import { SettingsModal } from "../mounts/settings";

interface Props {
  dialog: Dialog | null;
  projects: Project[];
  onClose(): void;
  onSaveTask(copy: Task): void;
  onDeleteTask(id: string): void;
  onSubmitProject(editing: Project | null, pendingTask: TaskDraft | null, draft: ProjectDraft): void;
  onImported(data: AppData): void;
}

export const Dialogs = memo(function Dialogs({ dialog, projects, onClose, onSaveTask, onDeleteTask, onSubmitProject, onImported }: Props) {
  switch (dialog?.kind) {
    case "project":
      return (
        <ProjectDialog
          key={dialog.project?.id ?? "create"}
          project={dialog.project}
          projectCount={projects.length}
          onSubmit={(draft) => onSubmitProject(dialog.project, dialog.pendingTask, draft)}
          onClose={onClose}
        />
      );
    case "task":
      return (
        <TaskDialog
          key={dialog.task.id}
          task={dialog.task}
          projects={projects}
          onSave={onSaveTask}
          onDelete={onDeleteTask}
          onClose={onClose}
        />
      );
    case "info":
      return <InfoModal page={dialog.page} onClose={onClose} />;
    case "settings":
      return <SettingsModal onClose={onClose} onImported={onImported} />;
    default:
      return null;
  }
});
