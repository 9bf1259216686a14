// The shell's plugin calls that the settings dialog, the information pages and the
// update service make. Each rejects with the shell's error text.
import { channel, invoke } from "./bridge";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const appVersion = () => invoke<string>("plugin:app|version");

/** The package the program was installed by ("deb"), or null when it updates itself. */
export const appBundleType = () => invoke<string | null>("plugin:app|bundle_type");

export const saveDialog = (options: { title: string; defaultPath: string; filters: FileFilter[] }) =>
  invoke<string | null>("plugin:dialog|save", { options });

export const openDialog = (options: {
  title: string;
  multiple: boolean;
  directory: boolean;
  defaultPath?: string;
  filters?: FileFilter[];
}) => invoke<string | string[] | null>("plugin:dialog|open", { options });

/** Resolves with the label of the button that was pressed. */
export const messageDialog = (message: string, title: string, kind: "info" | "warning" | "error", ok: string, cancel: string) =>
  invoke<string>("plugin:dialog|message", { message, title, kind, buttons: { OkCancelCustom: [ok, cancel] } });

export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });

/** What the updater reports about the update it found. */
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const updaterCheck = () => invoke<UpdateMetadata | null>("plugin:updater|check", {});

export const updaterDownloadAndInstall = (rid: number, onEvent: (event: DownloadEvent) => void) =>
  invoke<null>("plugin:updater|download_and_install", { onEvent: channel(onEvent), rid });

/** Does not come back when the restart succeeds. */
export const restartApp = () => invoke<null>("plugin:process|restart");
