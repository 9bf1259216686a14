// The workspace records as the pages hold them; the native side's JSON forms.

export type Priority = "low" | "medium" | "high";

export interface Project {
  id: string;
  name: string;
  description: string;
  notes?: string; // free text kept from older data; projects made here carry none
  color: string;
  createdAt: string;
}

export interface Task {
  id: string;
  projectId: string;
  title: string;
  note: string;
  dueDate: string; // local YYYY-MM-DD, "" when none
  priority: Priority;
  completed: boolean;
  createdAt: string;
  completedAt?: string | null;
}

export interface Note {
  id: string;
  projectId: string;
  title: string;
  body: string; // Markdown
  createdAt: string;
  updatedAt: string;
}

export interface AppData {
  projects: Project[];
  tasks: Task[];
  notes: Note[];
}

export interface SyncState {
  folder: string | null;
  lastSeen: number;
  remoteSavedAt: number | null;
  remoteDevice: string | null;
}

export interface QuickCaptureShortcut {
  accelerator: string | null;
  active: boolean;
}

// View state of the workspace pages.
export type SortOrder = "due" | "priority" | "created" | "manual";
export type ViewMode = "list" | "board";
export type StatusFilter = "all" | "active" | "completed";
export type InfoPage = "privacy" | "terms" | "support";
export interface DropTarget {
  id: string;
  side: "before" | "after";
}
