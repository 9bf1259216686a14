// Which tasks the views show, in which order, and how a drop reorders them.
import { neutralColor } from "./colors";
import { priorityRank } from "./preferences";
import type { DropTarget, Project, SortOrder, StatusFilter, Task, ViewMode } from "./types";

export type { DropTarget, SortOrder, StatusFilter, ViewMode };
export type Scope = "all" | string;
export type DropSide = DropTarget["side"];

export interface BoardSection {
  id: string;
  name: string;
  color: string;
  tasks: Task[];
}

export const statusFilters: readonly StatusFilter[] = ["all", "active", "completed"];

export const unfiledSection = { id: "unfiled", name: "Unfiled", color: neutralColor } as const;

export function selectedProjectOf(projects: Project[], scope: Scope): Project | undefined {
  if (scope === "all") return undefined;
  return projects.find((p) => p.id === scope);
}

export function scopeTasks(tasks: Task[], scope: Scope): Task[] {
  return scope === "all" ? tasks : tasks.filter((t) => t.projectId === scope);
}

// Lower-casing titles and notes dominates a search over thousands of tasks, so
// each task's text is folded once; tasks are never changed in place, so an
// edited task is a new key and is folded afresh.
const folded = new WeakMap<Task, string>();

export function searchText(task: Task): string {
  let text = folded.get(task);
  if (text === undefined) {
    text = `${task.title} ${task.note}`.toLowerCase();
    folded.set(task, text);
  }
  return text;
}

export function filterTasks(tasks: Task[], status: StatusFilter, search: string): Task[] {
  const needle = search.trim().toLowerCase();
  if (status === "all" && needle === "") return tasks;
  return tasks.filter((t) => {
    if (status === "active" && t.completed) return false;
    if (status === "completed" && !t.completed) return false;
    if (needle === "") return true;
    return searchText(t).includes(needle);
  });
}

/**
 * filterTasks with a memory of its recent answers for one list and one status.
 * A search that contains an earlier one keeps only tasks of that earlier answer
 * (a text that contains the longer search contains the shorter), and a search
 * typed before is answered at once, so typing and deleting letters over a long
 * list does not walk the whole list on every keystroke.
 */
export function createTaskFilter(keep = 8): (tasks: Task[], status: StatusFilter, search: string) => Task[] {
  let source: Task[] | null = null;
  let sourceStatus: StatusFilter = "all";
  let texts: string[] | null = null;
  const answers = new Map<string, Task[]>();
  return (tasks, status, search) => {
    const needle = search.trim().toLowerCase();
    if (tasks !== source || status !== sourceStatus) {
      source = tasks;
      sourceStatus = status;
      texts = null;
      answers.clear();
    }
    const known = answers.get(needle);
    if (known) {
      // Most recently used last, so the oldest answer is dropped first.
      answers.delete(needle);
      answers.set(needle, known);
      return known;
    }
    let base: Task[] | null = null;
    for (const [earlier, answer] of answers) {
      if (earlier !== "" && needle.includes(earlier) && (base === null || answer.length < base.length)) base = answer;
    }
    let answer: Task[];
    if (needle === "") answer = filterTasks(tasks, status, "");
    else if (base) answer = base.filter((t) => searchText(t).includes(needle));
    else {
      texts ??= tasks.map(searchText);
      answer = [];
      for (let i = 0; i < tasks.length; i++) {
        const t = tasks[i];
        if (status === "active" && t.completed) continue;
        if (status === "completed" && !t.completed) continue;
        if (texts[i].includes(needle)) answer.push(t);
      }
    }
    answers.set(needle, answer);
    if (answers.size > keep) answers.delete(answers.keys().next().value!);
    return answer;
  };
}

const dueKey = (t: Task) => t.dueDate || "9999";

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Comparator for every order but "manual"; ties return 0 so a stable sort keeps workspace order.
export function compareTasks(a: Task, b: Task, order: SortOrder): number {
  if (a.completed !== b.completed) return a.completed ? 1 : -1;
  switch (order) {
    case "due":
      return compareText(dueKey(a), dueKey(b));
    case "priority":
      return priorityRank[a.priority] - priorityRank[b.priority] || compareText(dueKey(a), dueKey(b));
    case "created":
      return compareText(b.createdAt, a.createdAt);
    default:
      return 0;
  }
}

type KeyedOrder = Exclude<SortOrder, "manual">;

/** A sorted list with, for each of its tasks, the task's place in the list it was sorted from. */
interface SortedView {
  source: Task[];
  sorted: Task[];
  at: Int32Array;
}

// Sorted views of the lists still in use, so going back to a list or an order
// sorts nothing; and per order the latest view, from which the next list is
// sorted by moving only the tasks that changed.
const sortedViews = new WeakMap<Task[], Map<KeyedOrder, SortedView>>();
const latestViews = new Map<KeyedOrder, SortedView>();
/** Beyond this many changed tasks a whole new sort is cheaper than moving them one by one. */
const MOVE_AT_MOST = 32;

export function sortTasks(tasks: Task[], order: SortOrder): Task[] {
  if (order === "manual") return tasks;
  const known = sortedViews.get(tasks)?.get(order);
  if (known) return known.sorted;
  const previous = latestViews.get(order);
  const view = (previous && resortChanged(previous, tasks, order)) ?? sortByKeys(tasks, order);
  // Always a fresh list: the workspace's own must never be reordered.
  if (!view) return [...tasks].sort((a, b) => compareTasks(a, b, order));
  let views = sortedViews.get(tasks);
  if (!views) sortedViews.set(tasks, (views = new Map()));
  views.set(order, view);
  latestViews.set(order, view);
  return view.sorted;
}

/**
 * The view of `tasks` from the view of a list of the same length that differs
 * in a few places (a task ticked off or edited is a new object in the same
 * place): those tasks leave the sorted list and the new ones are put in by
 * binary search, ordered as the full sort orders them (then by place in the
 * list). Nothing when the lists differ otherwise.
 */
function resortChanged(previous: SortedView, tasks: Task[], order: KeyedOrder): SortedView | null {
  const n = tasks.length;
  const before = previous.source;
  if (before.length !== n) return null;
  const changed: number[] = [];
  for (let i = 0; i < n; i++) {
    if (before[i] !== tasks[i]) {
      if (changed.length === MOVE_AT_MOST || !ranked(tasks[i], order)) return null;
      changed.push(i);
    }
  }
  const gone = new Uint8Array(n);
  for (const i of changed) gone[i] = 1;
  const sorted: Task[] = [];
  const at: number[] = [];
  for (let k = 0; k < n; k++) {
    const i = previous.at[k];
    if (gone[i]) continue;
    sorted.push(previous.sorted[k]);
    at.push(i);
  }
  for (const i of changed) {
    const t = tasks[i];
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((compareTasks(t, sorted[mid], order) || i - at[mid]) > 0) lo = mid + 1;
      else hi = mid;
    }
    sorted.splice(lo, 0, t);
    at.splice(lo, 0, i);
  }
  return { source: tasks, sorted, at: Int32Array.from(at) };
}

/** Whether the task has everything the keyed order ranks (a priority outside the three has no rank). */
function ranked(task: Task, order: KeyedOrder): boolean {
  return order !== "priority" || priorityRank[task.priority] !== undefined;
}

/** Ranks of the distinct texts in compareText order (the default sort compares code units the same way). */
function textRanks(texts: Iterable<string>): Map<string, number> {
  const distinct = [...new Set(texts)].sort();
  return new Map(distinct.map((text, i) => [text, i]));
}

/** The two digits at `i` as a number, or NaN. */
function two(s: string, i: number): number {
  const a = s.charCodeAt(i) - 48;
  const b = s.charCodeAt(i + 1) - 48;
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : NaN;
}

/** The YYYY-MM-DD at the start of `s` as the number YYYYMMDD, or NaN. */
function leadingDate(s: string): number {
  if (s.charCodeAt(4) !== 45 || s.charCodeAt(7) !== 45) return NaN; // "-"
  return two(s, 0) * 1_000_000 + two(s, 2) * 10_000 + two(s, 5) * 100 + two(s, 8);
}

/** YYYY-MM-DD as twice YYYYMMDD; "9999" (no due date) one above 9998-99-99, where its text sorts. */
function dateValue(s: string): number {
  if (s.length === 10) return leadingDate(s) * 2;
  return s === "9999" ? 99989999 * 2 + 1 : NaN;
}
const DATE_SPAN = 2e8;

/**
 * An ISO-8601 UTC time of the form the pages write (YYYY-MM-DDTHH:MM:SS.sssZ) as
 * its date number times the milliseconds of a day, plus the milliseconds of the
 * time of day: exact (below 2^53) and in the order of the texts.
 */
function timeValue(s: string): number {
  // "T", ":", ":", "." and "Z"
  if (s.length !== 24 || s.charCodeAt(10) !== 84 || s.charCodeAt(13) !== 58 || s.charCodeAt(16) !== 58 || s.charCodeAt(19) !== 46 || s.charCodeAt(23) !== 90) return NaN;
  const h = two(s, 11);
  const m = two(s, 14);
  const sec = two(s, 17);
  const last = s.charCodeAt(22) - 48;
  if (!(h < 24 && m < 60 && sec < 60 && last >= 0 && last <= 9)) return NaN;
  const ms = two(s, 20) * 10 + last;
  return leadingDate(s) * 86_400_000 + ((h * 60 + m) * 60 + sec) * 1000 + ms;
}
const TIME_SPAN = 1e8 * 86_400_000;

const createdKey = (t: Task) => t.createdAt;

/**
 * The same order as compareTasks with a stable sort, but each task reduced to one
 * number and the numbers sorted natively: a comparator called a million times
 * dominates at 100,000 tasks. Dates and times of the fixed forms are read as
 * numbers; if any text is of another form, every text counts as its rank among
 * the distinct texts instead. Nothing when a task's priority has no rank, which
 * compareTasks cannot order consistently.
 */
function sortByKeys(tasks: Task[], order: KeyedOrder): SortedView | null {
  const n = tasks.length;
  const created = order === "created";
  const text = created ? createdKey : dueKey;
  const read = created ? timeValue : dateValue;
  let ranks: Map<string, number> | null = null;
  let span = created ? TIME_SPAN : DATE_SPAN;
  const keys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const t = tasks[i];
    const value = ranks ? ranks.get(text(t))! : read(text(t));
    if (Number.isNaN(value)) {
      ranks = textRanks(tasks.map(text));
      span = ranks.size;
      i = -1;
      continue;
    }
    if (created) {
      // Newest first, completed after every open task; all within ±span, so exact.
      keys[i] = (t.completed ? span : 0) - value;
    } else {
      let group = t.completed ? 3 : 0;
      if (order === "priority") {
        const p = priorityRank[t.priority];
        if (p === undefined) return null;
        group += p;
      }
      keys[i] = (group * span + value) * n + i; // exact: below 2^53 for any list a window can hold
    }
  }
  const at = created ? placeInRuns(keys) : placeByIndex(keys);
  // Filled in order, so the engine keeps it a plain dense list.
  const sorted: Task[] = [];
  for (let k = 0; k < n; k++) sorted.push(tasks[at[k]]);
  return { source: tasks, sorted, at };
}

/** Keys that end in their own index (key * n + i): sorted, the indexes are the order. */
function placeByIndex(keys: Float64Array): Int32Array {
  const n = keys.length;
  keys.sort();
  const at = new Int32Array(n);
  for (let k = 0; k < n; k++) at[k] = keys[k] % n;
  return at;
}

/**
 * Keys too wide to carry an index: each index takes the first free place of its
 * key's run in the sorted keys, so equal keys keep their list order.
 */
function placeInRuns(keys: Float64Array): Int32Array {
  const n = keys.length;
  const ordered = keys.slice().sort();
  const taken = new Int32Array(n);
  const at = new Int32Array(n);
  for (let i = 0; i < n; i++) {
    const key = keys[i];
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (ordered[mid] < key) lo = mid + 1;
      else hi = mid;
    }
    at[lo + taken[lo]++] = i;
  }
  return at;
}

/** Sorted first, then filtered: the same order as the other way round, since the sort is stable. */
export function visibleTasks(
  scoped: Task[],
  status: StatusFilter,
  search: string,
  order: SortOrder,
): Task[] {
  return filterTasks(sortTasks(scoped, order), status, search);
}

export function countTasks(scoped: Task[]): { completedCount: number; openCount: number } {
  let completedCount = 0;
  for (const t of scoped) if (t.completed) completedCount++;
  return { completedCount, openCount: scoped.length - completedCount };
}

export function progressPercent(completedCount: number, total: number): number {
  if (total === 0) return 0;
  // Multiply first: 29/200*100 is 14.4999… in floating point and would round down.
  return Math.floor((completedCount * 100) / total + 0.5);
}

// Grouping walks every shown task; the lists still in use keep their sections,
// so going back to the whole board (a cached sorted list) groups nothing again.
const groupedLists = new WeakMap<Task[], { projects: Project[]; sections: BoardSection[] }>();

export function boardSections(projects: Project[], visible: Task[]): BoardSection[] {
  const known = groupedLists.get(visible);
  if (known && known.projects === projects) return known.sections;
  const sections = groupSections(projects, visible);
  groupedLists.set(visible, { projects, sections });
  return sections;
}

function groupSections(projects: Project[], visible: Task[]): BoardSection[] {
  const byProject = new Map<string, Task[]>();
  for (const p of projects) byProject.set(p.id, []);
  const unfiled: Task[] = [];
  for (const t of visible) {
    const list = byProject.get(t.projectId);
    if (list) list.push(t);
    else unfiled.push(t);
  }
  const sections: BoardSection[] = [];
  for (const p of projects) {
    const tasks = byProject.get(p.id)!;
    if (tasks.length > 0) sections.push({ id: p.id, name: p.name, color: p.color, tasks });
  }
  if (unfiled.length > 0) sections.push({ ...unfiledSection, tasks: unfiled });
  return sections;
}

export function isOverdue(task: Task, today: string): boolean {
  return task.dueDate !== "" && !task.completed && task.dueDate < today;
}

interface PointerPosition {
  clientX: number;
  clientY: number;
}

export function dropSide(
  event: PointerPosition,
  element: { getBoundingClientRect(): { left: number; top: number; width: number; height: number } },
  view: ViewMode,
): DropSide {
  const r = element.getBoundingClientRect();
  if (view === "board") return event.clientX < r.left + r.width / 2 ? "before" : "after";
  return event.clientY < r.top + r.height / 2 ? "before" : "after";
}
