// What is open over the workspace: one value, so the keyboard, the backdrop and
// Escape all read the same thing. The composer is the one thing that stays open
// beneath a dialog (quick capture may open it behind one, and a new project can
// be asked for on its behalf), so it is a flag beside the one open dialog or menu.
// A question asked before a removal covers what it was asked from (the task
// dialog, the project menu), which stays as it was when the answer is no.
import type { InfoPage, Project, Task } from "../model/types";
import type { TaskDraft } from "./editing";

export type Dialog =
  /** The task dialog, on a copy of this task. */
  | { kind: "task"; task: Task }
  /** The project dialog: editing `project`, or creating one when it is null. */
  | { kind: "project"; project: Project | null; pendingTask: TaskDraft | null }
  /** The "Data & updates" dialog. */
  | { kind: "settings" }
  /** An information page. */
  | { kind: "info"; page: InfoPage };

export type Menu = { kind: "sort-menu" } | { kind: "project-menu" };

/** A yes/no question before a removal; yes removes what it names. */
export type Question =
  | { kind: "delete-task"; task: Task }
  /** The completed tasks of the scope when the question was asked: exactly those go. */
  | { kind: "clear-completed"; ids: readonly string[] }
  | { kind: "delete-project"; project: Project };

export interface Overlay {
  composer: boolean;
  open: Dialog | Menu | null;
  question: Question | null;
}

export const nothingOpen: Overlay = { composer: false, open: null, question: null };

export function isMenu(open: Overlay["open"]): open is Menu {
  return open?.kind === "sort-menu" || open?.kind === "project-menu";
}

export function dialogOf(overlay: Overlay): Dialog | null {
  return overlay.open && !isMenu(overlay.open) ? overlay.open : null;
}

export const isOpen = (overlay: Overlay, kind: (Dialog | Menu)["kind"]) => overlay.open?.kind === kind;

/** A dialog or a question is drawn over the page: the page's own keys rest. */
export const dialogShown = (overlay: Overlay): boolean => overlay.question !== null || dialogOf(overlay) !== null;

/** Opens a dialog or menu in place of whatever dialog or menu was open; the composer stays. */
export const show = (overlay: Overlay, open: Dialog | Menu): Overlay => ({ ...overlay, open });

export const toggleMenu = (overlay: Overlay, kind: Menu["kind"]): Overlay =>
  isOpen(overlay, kind) ? { ...overlay, open: null } : { ...overlay, open: { kind } };

export const closeMenus = (overlay: Overlay): Overlay => (isMenu(overlay.open) ? { ...overlay, open: null } : overlay);

/** No to the question: what it covered stays as it was. */
export const decline = (overlay: Overlay): Overlay => (overlay.question ? { ...overlay, question: null } : overlay);

/** The dialog closes, and a question asked over it goes with it. */
export const closeDialog = (overlay: Overlay): Overlay => decline(dialogOf(overlay) ? { ...overlay, open: null } : overlay);

export const ask = (overlay: Overlay, question: Question): Overlay => ({ ...overlay, question });

/** Escape while a dialog is drawn: a question is declined, else the dialog closes. */
export const escapeDialog = (overlay: Overlay): Overlay => (overlay.question ? decline(overlay) : closeDialog(overlay));

export const openComposer = (overlay: Overlay): Overlay => (overlay.composer ? overlay : { ...overlay, composer: true });

export const closeComposer = (overlay: Overlay): Overlay => (overlay.composer ? { ...overlay, composer: false } : overlay);

/** N: the composer opens and the project menu closes. */
export const newTaskKey = (overlay: Overlay): Overlay =>
  openComposer(isOpen(overlay, "project-menu") ? { ...overlay, open: null } : overlay);

/** P, and the sidebar's new-project button: the project dialog in create mode. */
export const newProjectKey = (overlay: Overlay): Overlay => show(overlay, { kind: "project", project: null, pendingTask: null });

/**
 * Escape with no dialog drawn: the composer and the menus close. Whatever else is
 * recorded as open but not drawn goes with them, so nothing invisible lingers.
 */
export const escapeWithoutDialog = (): Overlay => nothingOpen;
