import type { ReactNode } from "react";

export interface NoteValue {
  kind: "ok" | "err";
  text: string;
}

/** A line of the settings dialog: plain, or green (`ok`) or red (`err`). */
export function SettingsNote({ kind, icon, children }: { kind?: "ok" | "err"; icon?: ReactNode; children: ReactNode }) {
  return (
    <p className={kind ? `settings-note ${kind}` : "settings-note"}>
      {icon}
      <span>{children}</span>
    </p>
  );
}
