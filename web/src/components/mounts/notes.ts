// Where the notes panel mounts: under the heading of a selected project.
import { memo, type ComponentType } from "react";
import type { Note, Project } from "../../model/types";
import { NotesPanel as Built } from "../../notes/NotesPanel";

export interface NotesPanelProps {
  project: Project;
  /** The project's notes, in workspace order (newest added first). */
  notes: Note[];
  /** Adds an empty note first in the workspace's notes and returns its id. */
  onAdd(): string;
  /** Sets the note's body and its `updatedAt`. */
  onUpdate(id: string, body: string): void;
  onDelete(id: string): void;
  /** Told when the full-screen view comes and goes: it covers the page beneath. */
  onFullScreen?(shown: boolean): void;
}

// Memoised: the panel draws again only when its own props change, not on every keystroke of the search box.
export const NotesPanel: ComponentType<NotesPanelProps> = memo(Built);
