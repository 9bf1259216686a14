// The only module that touches the desktop shell's page bridge.
import type { AppData, QuickCaptureShortcut, SyncState } from "../model/types";
import { saveArgumentPieces } from "../model/workspaceJson";

type EventHandler = (event: { event: string; id?: number; payload: unknown }) => void;

interface ShellChannel {
  onmessage: (message: unknown) => void;
}

interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: { argumentJson?: ArgumentJson }): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<number>;
  unlisten(event: string, id: number): Promise<void> | void;
  Channel: new () => ShellChannel;
}

function shell(): ShellBridge | undefined {
  return (globalThis as { __TICKWELL__?: ShellBridge }).__TICKWELL__;
}

/** True inside the desktop shell; outside it the pages run as an in-memory preview. */
export function isShellPresent(): boolean {
  return Boolean(shell());
}

/** The bare error text: the shell hands it over as an Error whose message is the text. */
function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === "string" ? reason : String(reason);
}

/** The JSON of a command's argument: text, UTF-8 bytes, or UTF-8 bytes in pieces to be joined. */
type ArgumentJson = string | Uint8Array | Uint8Array[];

/** `argumentJson`, when given, is the JSON of `args`, sent as it is. */
export function invoke<T>(
  cmd: string,
  args: Record<string, unknown> = {},
  argumentJson?: ArgumentJson,
): Promise<T> {
  const bridge = shell();
  if (!bridge) return Promise.reject("Tickwell is not running inside its window.");
  let call: Promise<unknown>;
  try {
    call = argumentJson === undefined ? bridge.invoke(cmd, args) : bridge.invoke(cmd, args, { argumentJson });
  } catch (e) {
    return Promise.reject(errorText(e));
  }
  return call.then(
    (value) => value as T,
    (reason) => Promise.reject(errorText(reason)),
  );
}

export const loadData = (initialData: AppData) => invoke<AppData>("load_data", { initialData });
// The workspace's JSON is built from the cached bytes of its unchanged records.
export const saveData = (data: AppData) =>
  saveArgumentPieces(data)
    .then((pieces) => invoke<null>("save_data", { data }, pieces), (e) => Promise.reject(errorText(e)))
    .finally(markSaved);

/** For the page benchmark: when the latest save was answered (one mark, replaced each time). */
function markSaved() {
  performance.clearMarks("tickwell-saved");
  performance.mark("tickwell-saved");
}
export const exportBackup = (path: string) => invoke<null>("export_backup", { path });
export const importBackup = (path: string) => invoke<AppData>("import_backup", { path });
export const backupsDirectory = () => invoke<string>("backups_directory");
export const getSyncState = () => invoke<SyncState>("get_sync_state");
export const setSyncFolder = (folder: string | null) => invoke<null>("set_sync_folder", { folder });
export const loadSyncSnapshot = () => invoke<AppData>("load_sync_snapshot");
export const getQuickCaptureShortcut = () => invoke<QuickCaptureShortcut>("get_quick_capture_shortcut");
export const setQuickCaptureShortcut = (accelerator: string | null) =>
  invoke<null>("set_quick_capture_shortcut", { accelerator });

/** Subscribes to a shell event; resolves to a function that drops the subscription. */
export async function listen(event: string, handler: () => void): Promise<() => void> {
  const bridge = shell();
  if (!bridge) throw "Tickwell is not running inside its window.";
  const id = await bridge.listen(event, () => handler());
  return () => {
    void Promise.resolve(bridge.unlisten(event, id)).catch(() => undefined);
  };
}

/**
 * A channel to pass as a command argument: each message the native side sends to it
 * reaches `onMessage`, in order. Outside the shell there is none.
 */
export function channel<T>(onMessage: (message: T) => void): unknown {
  const bridge = shell();
  if (!bridge) return null;
  const made = new bridge.Channel();
  made.onmessage = (message) => onMessage(message as T);
  return made;
}
