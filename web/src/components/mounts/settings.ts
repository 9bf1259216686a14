// Where the "Data & updates" dialog mounts.
import type { ComponentType } from "react";
import { SettingsModal as Built } from "../settings/SettingsModal";
import type { AppData } from "../../model/types";

export interface SettingsModalProps {
  onClose(): void;
  /** Installs a workspace returned by `import_backup` or `load_sync_snapshot`, then closes the dialog. */
  onImported(data: AppData): void;
}

export const SettingsModal: ComponentType<SettingsModalProps> = Built;
