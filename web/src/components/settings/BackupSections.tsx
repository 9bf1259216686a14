import { useState } from "react";
import { Download, FolderOpen, LoaderCircle, Upload } from "lucide-react";
import type { AppData } from "../../model/types";
import { exportData, importData } from "../../platform/workspaceFiles";
import { SettingsNote, type NoteValue } from "./SettingsNote";

export function BackupSection({ onImported }: { onImported(data: AppData): void }) {
  const [note, setNote] = useState<NoteValue | null>(null);
  const [busy, setBusy] = useState<"export" | "import" | null>(null);

  const runExport = async () => {
    setBusy("export");
    setNote(null);
    try {
      if (await exportData()) setNote({ kind: "ok", text: "Your data was exported." });
    } catch {
      setNote({ kind: "err", text: "Export failed. Please try a different location." });
    }
    setBusy(null);
  };

  const runImport = async () => {
    setBusy("import");
    setNote(null);
    try {
      const data = await importData();
      if (data) {
        onImported(data);
        setNote({ kind: "ok", text: "Your data was restored from the file." });
      }
    } catch {
      setNote({ kind: "err", text: "That file isn't a valid Tickwell export." });
    }
    setBusy(null);
  };

  return (
    <>
      <h3>Backup &amp; restore</h3>
      <p>
        Your workspace lives on this device. Export a copy any time, or restore from a file to move machines or roll
        back.
      </p>
      <div className="settings-actions">
        <button type="button" className="secondary" disabled={busy !== null} onClick={() => void runExport()}>
          {busy === "export" ? <LoaderCircle className="spin" /> : <Download />}
          Export data
        </button>
        <button type="button" className="secondary" disabled={busy !== null} onClick={() => void runImport()}>
          {busy === "import" ? <LoaderCircle className="spin" /> : <Upload />}
          Import / restore
        </button>
      </div>
      {note && <SettingsNote kind={note.kind}>{note.text}</SettingsNote>}
    </>
  );
}

export function AutomaticBackupsSection({ folder }: { folder: string }) {
  return (
    <>
      <h3>Automatic backups</h3>
      <p>
        Tickwell quietly keeps periodic snapshots (the most recent 15) so you always have a safety net. They're stored
        here:
      </p>
      {folder ? (
        <div className="path-chip" title={folder}>
          <FolderOpen />
          <span>{folder}</span>
        </div>
      ) : (
        <SettingsNote>Backups are created after your first change in this version.</SettingsNote>
      )}
    </>
  );
}
