// Where the "Data & updates" dialog mounts. Until it exists the sidebar's "Data"
// entry opens nothing (and leaves the update dot alone).
import type { ComponentType } from "react";
import type { AppData } from "../../model/types";

export interface SettingsModalProps {
  onClose(): void;
  /** Installs a workspace returned by `import_backup` or `load_sync_snapshot`, then closes the dialog. */
  onImported(data: AppData): void;
}

export const SettingsModal: ComponentType<SettingsModalProps> | null = null;
