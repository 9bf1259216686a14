import { useCallback, useEffect, useState } from "react";
import { CircleArrowUp, CircleCheck, FolderSync, LoaderCircle } from "lucide-react";
import { getSyncState, loadSyncSnapshot, setSyncFolder } from "../../platform/bridge";
import type { AppData, SyncState } from "../../model/types";
import { openDialog } from "../../platform/plugins";
import { syncHasNews } from "../../state/startupDot";
import { SettingsNote, type NoteValue } from "./SettingsNote";

/** Whole seconds since 1970 as the web view's local date and time. */
const localTime = (seconds: number) => new Date(seconds * 1000).toLocaleString();

export function SyncSection({ onImported }: { onImported(data: AppData): void }) {
  const [state, setState] = useState<SyncState | null>(null);
  const [note, setNote] = useState<NoteValue | null>(null);
  const [loading, setLoading] = useState(false);

  const refresh = useCallback(
    () =>
      getSyncState().then(
        (next) => setState(next),
        () => setState(null),
      ),
    [],
  );
  useEffect(() => {
    void refresh();
  }, [refresh]);

  const chooseFolder = async () => {
    setNote(null);
    const chosen = await openDialog({ title: "Choose a folder to keep the snapshot in", directory: true, multiple: false }).catch(
      () => null,
    );
    if (typeof chosen !== "string") return;
    try {
      await setSyncFolder(chosen);
    } catch {
      setNote({ kind: "err", text: "That folder couldn't be used. Pick another one." });
      return;
    }
    await refresh();
    setNote({ kind: "ok", text: "Snapshot folder set. A copy of your workspace was saved there." });
  };

  const turnOff = () => {
    setNote(null);
    setSyncFolder(null).then(refresh, () => undefined);
  };

  const loadSnapshot = async () => {
    setLoading(true);
    setNote(null);
    try {
      onImported(await loadSyncSnapshot());
    } catch {
      setNote({ kind: "err", text: "The snapshot couldn't be loaded. Your workspace is unchanged." });
    }
    setLoading(false);
  };

  const folder = state?.folder ? state.folder : null;
  const saved = state?.remoteSavedAt ?? 0;
  return (
    <>
      <h3>Sync between devices</h3>
      <p>
        Keep a copy of your workspace in a folder that iCloud Drive, Dropbox or Google Drive already syncs. Tickwell
        writes a snapshot there after every change, and any other device you set up the same way can load it.
      </p>
      {state && folder ? (
        <>
          <div className="path-chip">
            <FolderSync />
            <span>{folder}</span>
          </div>
          {syncHasNews(state) ? (
            <div className="update-available">
              <p>
                <CircleArrowUp />
                <span>
                  A newer snapshot is waiting{state.remoteDevice ? ` from ${state.remoteDevice}` : ""} ({localTime(saved)}).
                </span>
              </p>
              <p className="update-notes">Loading it replaces this device's workspace. Your current one is backed up first.</p>
              <button type="button" className="primary" disabled={loading} onClick={() => void loadSnapshot()}>
                {loading ? (
                  <>
                    <LoaderCircle className="spin" />
                    Loading…
                  </>
                ) : (
                  "Load snapshot"
                )}
              </button>
            </div>
          ) : saved !== 0 ? (
            <SettingsNote kind="ok" icon={<CircleCheck />}>
              Up to date — snapshot saved {localTime(saved)}.
            </SettingsNote>
          ) : (
            <SettingsNote>No snapshot in that folder yet.</SettingsNote>
          )}
          <div className="settings-actions">
            <button type="button" className="secondary" onClick={() => void chooseFolder()}>
              <FolderSync />
              Change folder
            </button>
            <button type="button" className="secondary" onClick={turnOff}>
              Turn off
            </button>
          </div>
        </>
      ) : (
        <div className="settings-actions">
          <button type="button" className="secondary" onClick={() => void chooseFolder()}>
            <FolderSync />
            Choose folder…
          </button>
        </div>
      )}
      {note && <SettingsNote kind={note.kind}>{note.text}</SettingsNote>}
      <SettingsNote>
        Edit on one device at a time. If two devices change things before syncing, the newest snapshot wins — Tickwell
        doesn't merge them.
      </SettingsNote>
    </>
  );
}
