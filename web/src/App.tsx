import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AppData, DropTarget, InfoPage, Priority, Project, SortOrder, StatusFilter, Task, ViewMode } from "./model/types";
import { getSyncState, isShellPresent, listen, loadData, saveData } from "./bridge";
import { seedWorkspace } from "./model/seed";
import { migrateProjectNotes } from "./model/migrate";
import { dateFromToday } from "./model/dates";
import { colorForCount } from "./model/colors";
import { openDueOn } from "./model/counts";
import { countTasks, progressPercent as percentOf, scopeTasks as tasksOfScope, selectedProjectOf } from "./model/views";
import { readSortPreference, readViewPreference, storeSortPreference, storeViewPreference } from "./model/preferences";
import { createSaveChain, type SaveChain } from "./state/saveChain";
import { loadWorkspace } from "./state/load";
import { syncHasNews } from "./state/startupDot";
import { allowsContextMenu } from "./state/contextMenu";
import { StorageScreen } from "./components/layout/StorageScreen";
import { Banner } from "./components/layout/Banner";
import { Sidebar } from "./components/layout/Sidebar";
import { TopBar } from "./components/layout/TopBar";
import { Heading } from "./components/layout/Heading";
import { SummaryCards } from "./components/layout/SummaryCards";

/** What the project dialog shows: closed, creating, or the id of the project being edited. */
export type ProjectDialogMode = null | "create" | string;

export default function App() {
  // Workspace and persistence.
  const [workspace, setWorkspace] = useState<AppData>(() => seedWorkspace());
  const [loaded, setLoaded] = useState(false);
  const [storageMessage, setStorageMessage] = useState("");
  const [loadAttempt, setLoadAttempt] = useState(0);
  const [updateDot, setUpdateDot] = useState(false);

  // View state.
  const [scope, setScope] = useState<string>("all");
  const [statusFilter, setStatusFilter] = useState<StatusFilter>("all");
  const [search, setSearch] = useState("");
  const [sortOrder, setSortOrderState] = useState<SortOrder>(() => readSortPreference());
  const [sortMenuOpen, setSortMenuOpen] = useState(false);
  const [viewMode, setViewModeState] = useState<ViewMode>(() => readViewPreference());
  const [collapsedSections, setCollapsedSections] = useState<ReadonlySet<string>>(() => new Set());
  const [draggingTask, setDraggingTask] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);

  // Composer, dialogs and menus.
  const [composerOpen, setComposerOpen] = useState(false);
  const [composerTitle, setComposerTitle] = useState("");
  const [composerNote, setComposerNote] = useState("");
  const [composerDue, setComposerDue] = useState("");
  const [composerPriority, setComposerPriority] = useState<Priority>("medium");
  const [composerProject, setComposerProject] = useState("");
  const [composerAwaitsProject, setComposerAwaitsProject] = useState(false);
  const [projectDialog, setProjectDialog] = useState<ProjectDialogMode>(null);
  const [projectName, setProjectName] = useState("");
  const [projectDescription, setProjectDescription] = useState("");
  const [projectColor, setProjectColor] = useState<string>(() => colorForCount(0));
  const [editingTask, setEditingTask] = useState<Task | null>(null);
  const [donePopTask, setDonePopTask] = useState<string | null>(null);
  const [projectMenuOpen, setProjectMenuOpen] = useState(false);
  const [infoPage, setInfoPage] = useState<InfoPage | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const searchRef = useRef<HTMLInputElement>(null);

  // The latest workspace, so quick successive changes each build on the one before.
  const workspaceRef = useRef(workspace);
  const loadedRef = useRef(false);
  const saveChainRef = useRef<SaveChain | null>(null);
  if (saveChainRef.current === null) {
    saveChainRef.current = createSaveChain(saveData, (message) => setStorageMessage(message ?? ""));
  }

  /**
   * The one way to change the workspace. `fn` gets the latest value and returns a new
   * one (or the same one for no change); each new value is saved once, in order.
   * Call it from event handlers and effects, never from inside a state updater.
   */
  const updateWorkspace = useCallback((fn: (latest: AppData) => AppData) => {
    const next = fn(workspaceRef.current);
    if (next === workspaceRef.current) return;
    workspaceRef.current = next;
    setWorkspace(next);
    if (loadedRef.current && isShellPresent()) void saveChainRef.current!.enqueue(next);
  }, []);

  // First load; a new attempt drops the answer of the one before.
  useEffect(() => {
    if (!isShellPresent()) {
      loadedRef.current = true;
      setLoaded(true);
      return;
    }
    let current = true;
    setStorageMessage("");
    loadWorkspace(loadData, () => seedWorkspace()).then(
      (result) => {
        if (!current) return;
        result.handOver();
        workspaceRef.current = result.workspace;
        setWorkspace(result.workspace);
        loadedRef.current = true;
        setLoaded(true);
        // Stores what was loaded once, which also persists a migration.
        void saveChainRef.current!.enqueue(result.workspace);
      },
      (reason: unknown) => {
        if (current) setStorageMessage(String(reason));
      },
    );
    return () => {
      current = false;
    };
  }, [loadAttempt]);

  // Start-up dot: a newer snapshot waiting in the sync folder.
  useEffect(() => {
    if (!isShellPresent()) return;
    getSyncState().then(
      (state) => {
        if (syncHasNews(state)) setUpdateDot(true);
      },
      () => undefined,
    );
  }, []);

  // The hotkey pressed anywhere opens the composer.
  useEffect(() => {
    if (!isShellPresent()) return;
    let drop: (() => void) | null = null;
    let gone = false;
    listen("quick-capture", () => setComposerOpen(true)).then(
      (unlisten) => {
        if (gone) unlisten();
        else drop = unlisten;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      drop?.();
    };
  }, []);

  // The web view's own menu only in text fields.
  useEffect(() => {
    if (!isShellPresent()) return;
    const onContextMenu = (event: MouseEvent) => {
      if (!allowsContextMenu(event.target)) event.preventDefault();
    };
    document.addEventListener("contextmenu", onContextMenu);
    return () => document.removeEventListener("contextmenu", onContextMenu);
  }, []);

  // View-state operations.
  const selectScope = useCallback((next: string, status: StatusFilter = "all") => {
    setScope(next);
    setStatusFilter(status);
    setSearch("");
    setProjectMenuOpen(false);
  }, []);

  const setSortOrder = useCallback((order: SortOrder) => {
    setSortOrderState(order);
    storeSortPreference(order);
  }, []);

  const chooseSort = useCallback(
    (order: SortOrder) => {
      setSortOrder(order);
      setSortMenuOpen(false);
    },
    [setSortOrder],
  );

  const setViewMode = useCallback((mode: ViewMode) => {
    setViewModeState(mode);
    storeViewPreference(mode);
  }, []);
  const chooseView = setViewMode;

  const openProjectDialog = useCallback((project?: Project) => {
    if (project) {
      setProjectName(project.name);
      setProjectDescription(project.description);
      setProjectColor(project.color);
      setProjectDialog(project.id);
    } else {
      setProjectName("");
      setProjectDescription("");
      setProjectColor(colorForCount(workspaceRef.current.projects.length));
      setProjectDialog("create");
    }
    setProjectMenuOpen(false);
  }, []);

  /** Installs an imported or snapshot workspace (the settings dialog's `onImported`). */
  const replaceWorkspace = useCallback(
    (incoming: AppData) => {
      const next = migrateProjectNotes(incoming);
      updateWorkspace(() => next);
      setSettingsOpen(false);
      if (scope !== "all" && !next.projects.some((p) => p.id === scope)) selectScope("all");
    },
    [updateWorkspace, scope, selectScope],
  );

  // Derived values.
  const selectedProject = useMemo(() => selectedProjectOf(workspace.projects, scope), [workspace.projects, scope]);
  const scopeTasks = useMemo(() => tasksOfScope(workspace.tasks, scope), [workspace.tasks, scope]);
  const { completedCount, openCount } = countTasks(scopeTasks);
  const progressPercent = percentOf(completedCount, scopeTasks.length);
  const dueToday = openDueOn(scopeTasks, dateFromToday(0));

  // Read and set by the task panel, the composer and the dialogs mounted in the slots below.
  void [
    sortOrder, sortMenuOpen, setSortMenuOpen, chooseSort, chooseView, collapsedSections, setCollapsedSections,
    draggingTask, setDraggingTask, dropTarget, setDropTarget, composerOpen, composerTitle, setComposerTitle,
    composerNote, setComposerNote, composerDue, setComposerDue, composerPriority, setComposerPriority,
    composerProject, setComposerProject, composerAwaitsProject, setComposerAwaitsProject, projectDialog,
    projectName, projectDescription, projectColor, editingTask, setEditingTask, donePopTask, setDonePopTask,
    infoPage, settingsOpen, replaceWorkspace,
  ];

  if (!loaded) {
    return <StorageScreen message={storageMessage} onRetry={() => setLoadAttempt((n) => n + 1)} />;
  }

  return (
    <div className="app-shell">
      {storageMessage && <Banner message={storageMessage} />}
      <Sidebar
        projects={workspace.projects}
        tasks={workspace.tasks}
        scope={scope}
        statusFilter={statusFilter}
        completedCount={completedCount}
        updateDot={updateDot}
        onSelectScope={selectScope}
        onCreateProject={() => openProjectDialog()}
        onOpenSettings={() => {
          setSettingsOpen(true);
          setUpdateDot(false);
        }}
        onOpenInfo={setInfoPage}
      />
      <main className={viewMode === "board" ? "board-mode" : undefined}>
        <TopBar search={search} onSearch={setSearch} searchRef={searchRef} onAddTask={() => setComposerOpen(true)} />
        <div className="content">
          <Heading
            project={selectedProject}
            menuOpen={projectMenuOpen}
            onToggleMenu={() => setProjectMenuOpen((open) => !open)}
            onEditProject={openProjectDialog}
            onDuplicateProject={() => setProjectMenuOpen(false)}
            onDeleteProject={() => undefined}
          />
          {/* notes panel: NotesPanel for selectedProject, keyed by its id */}
          <SummaryCards
            total={scopeTasks.length}
            completedCount={completedCount}
            openCount={openCount}
            progressPercent={progressPercent}
            dueToday={dueToday}
          />
          {/* task panel: TaskPanel (toolbar, composer, list or board) */}
        </div>
      </main>
      {/* dialogs, in this order: ProjectDialog, TaskDialog, InfoModal (infoPage), SettingsModal (settingsOpen, replaceWorkspace) */}
    </div>
  );
}
