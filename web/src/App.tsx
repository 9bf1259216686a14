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
import { afterNextPaint, createSaveChain, type SaveChain } from "./state/saveChain";
import { loadWorkspace } from "./state/load";
import { syncHasNews } from "./state/startupDot";
import { allowsContextMenu } from "./state/contextMenu";
import { StorageScreen } from "./components/layout/StorageScreen";
import { Banner } from "./components/layout/Banner";
import { Sidebar } from "./components/layout/Sidebar";
import { TopBar } from "./components/layout/TopBar";
import { Heading } from "./components/layout/Heading";
import { SummaryCards } from "./components/layout/SummaryCards";
import { TaskPanel } from "./components/tasks/TaskPanel";
import { TaskComposer, type ComposerFields } from "./components/dialogs/TaskComposer";
import { TaskDialog } from "./components/dialogs/TaskDialog";
import { ProjectDialog, type ProjectFields } from "./components/dialogs/ProjectDialog";
import { ask } from "./components/dialogs/confirm";
import { useCloseMenusOnPressElsewhere, useKeyboard } from "./hooks/useKeyboard";
import { moveTask, type DropSide } from "./model/views";
import { newId } from "./model/ids";
import * as edit from "./state/editing";
import { InfoModal } from "./components/info/InfoModal";
import { SettingsModal } from "./components/settings/SettingsModal";
import { autoCheckForUpdate } from "./platform/updates";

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
    saveChainRef.current = createSaveChain(
      (data) => afterNextPaint().then(() => saveData(data)),
      (message) => setStorageMessage(message ?? ""),
    );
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
        performance.mark("tickwell-loaded");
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

  // Start-up dot: a newer version on offer, or a newer snapshot waiting in the sync folder.
  useEffect(() => {
    if (!isShellPresent()) return;
    void autoCheckForUpdate().then((newer) => {
      if (newer) setUpdateDot(true);
    });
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

  // Task and project editing: every change is built from the latest workspace.
  const toggleTaskDone = useCallback(
    (task: Task) => {
      const current = workspaceRef.current.tasks.find((t) => t.id === task.id);
      if (!current) return;
      updateWorkspace((latest) => edit.toggleTaskDone(latest, task.id));
      if (!current.completed) {
        setDonePopTask(task.id);
        window.setTimeout(() => setDonePopTask((id) => (id === task.id ? null : id)), 650);
      }
    },
    [updateWorkspace],
  );
  const openTask = useCallback((task: Task) => setEditingTask({ ...task }), []);

  const composerDraft = (): edit.TaskDraft => ({
    title: composerTitle,
    note: composerNote,
    dueDate: composerDue,
    priority: composerPriority,
  });
  const finishComposer = () => {
    setComposerTitle("");
    setComposerNote("");
    setComposerDue("");
    setComposerPriority("medium");
    setComposerOpen(false);
  };
  const submitComposer = () => {
    if (composerTitle.trim() === "") return;
    const target = edit.composerTarget(workspaceRef.current, scope, composerProject);
    if (target === null) {
      openProjectDialog();
      setComposerAwaitsProject(true);
      return;
    }
    const task = edit.makeTask(target, composerDraft());
    updateWorkspace((latest) => edit.addTask(latest, task));
    finishComposer();
  };
  const changeComposer = (patch: Partial<ComposerFields>) => {
    if (patch.title !== undefined) setComposerTitle(patch.title);
    if (patch.note !== undefined) setComposerNote(patch.note);
    if (patch.due !== undefined) setComposerDue(patch.due);
    if (patch.priority !== undefined) setComposerPriority(patch.priority);
    if (patch.project !== undefined) setComposerProject(patch.project);
  };

  const saveTaskDialog = () => {
    const copy = editingTask;
    if (!copy || copy.title.trim() === "") return;
    updateWorkspace((latest) => edit.saveTask(latest, copy));
    setEditingTask(null);
  };
  const deleteTask = (id: string) => {
    const task = workspaceRef.current.tasks.find((t) => t.id === id);
    if (!task || !ask(edit.deleteTaskQuestion(task.title))) return;
    updateWorkspace((latest) => edit.deleteTask(latest, id));
    setEditingTask(null);
  };
  const clearCompleted = useCallback(() => {
    const done = edit.completedInScope(workspaceRef.current, scope);
    if (done.length === 0 || !ask(edit.clearCompletedQuestion(done.length))) return;
    const ids = new Set(done.map((t) => t.id));
    updateWorkspace((latest) => edit.removeTasks(latest, ids));
  }, [scope, updateWorkspace]);

  const closeProjectDialog = useCallback(() => {
    setProjectDialog(null);
    setComposerAwaitsProject(false);
  }, []);
  const changeProjectFields = (patch: Partial<ProjectFields>) => {
    if (patch.name !== undefined) setProjectName(patch.name);
    if (patch.description !== undefined) setProjectDescription(patch.description);
    if (patch.color !== undefined) setProjectColor(patch.color);
  };
  const submitProjectDialog = () => {
    if (projectDialog === null || projectName.trim() === "") return;
    const draft = { name: projectName, description: projectDescription, color: projectColor };
    if (projectDialog === "create") {
      const project = edit.makeProject(draft);
      const task =
        composerAwaitsProject && composerTitle.trim() !== "" ? edit.makeTask(project.id, composerDraft()) : null;
      updateWorkspace((latest) => {
        const next = edit.addProject(latest, project);
        return task ? edit.addTask(next, task) : next;
      });
      setScope(project.id);
      if (task) finishComposer();
    } else {
      const id = projectDialog;
      updateWorkspace((latest) => edit.updateProject(latest, id, draft));
    }
    closeProjectDialog();
  };
  const duplicateProject = () => {
    setProjectMenuOpen(false);
    if (!selectedProject) return;
    const id = selectedProject.id;
    const copyId = newId("project");
    updateWorkspace((latest) => edit.duplicateProject(latest, id, copyId));
    selectScope(copyId);
  };
  const deleteProject = () => {
    if (!selectedProject || !ask(edit.deleteProjectQuestion(selectedProject.name))) return;
    const id = selectedProject.id;
    updateWorkspace((latest) => edit.deleteProject(latest, id));
    selectScope("all");
  };

  // Note operations for the notes panel.
  const createNote = useCallback(() => {
    const note = edit.makeNote(scope);
    updateWorkspace((latest) => edit.createNote(latest, note));
    return note.id;
  }, [scope, updateWorkspace]);
  const setNoteBody = useCallback(
    (id: string, body: string) => updateWorkspace((latest) => edit.setNoteBody(latest, id, body)),
    [updateWorkspace],
  );
  const removeNote = useCallback(
    (id: string) => updateWorkspace((latest) => edit.removeNote(latest, id)),
    [updateWorkspace],
  );
  void [createNote, setNoteBody, removeNote]; // the notes panel's onAdd, onUpdate, onDelete

  // Drag and drop in manual order.
  const boardGrouped = viewMode === "board" && scope === "all";
  const clearDrag = useCallback(() => {
    setDraggingTask(null);
    setDropTarget(null);
  }, []);
  const dragOver = useCallback(
    (id: string, side: DropSide) => setDropTarget((t) => (t && t.id === id && t.side === side ? t : { id, side })),
    [],
  );
  const dragLeave = useCallback((id: string) => setDropTarget((t) => (t?.id === id ? null : t)), []);
  const dropOn = useCallback(
    (id: string, side: DropSide) => {
      updateWorkspace((latest) => moveTask(latest, draggingTask, id, side, boardGrouped));
      clearDrag();
    },
    [draggingTask, boardGrouped, updateWorkspace, clearDrag],
  );
  const toggleSection = useCallback(
    (id: string) =>
      setCollapsedSections((folded) => {
        const next = new Set(folded);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  const toggleSortMenu = useCallback(() => setSortMenuOpen((open) => !open), []);
  const openComposer = useCallback(() => setComposerOpen(true), []);

  // Keyboard layer and menus closed by a press elsewhere.
  useKeyboard(loaded, {
    dialogOpen: projectDialog !== null || editingTask !== null || infoPage !== null || settingsOpen,
    search: searchRef,
    closeDialogs: () => {
      closeProjectDialog();
      setEditingTask(null);
      setInfoPage(null);
      setSettingsOpen(false);
    },
    closeComposerAndMenus: () => {
      setComposerOpen(false);
      setProjectMenuOpen(false);
      setSortMenuOpen(false);
    },
    newTask: () => {
      setProjectMenuOpen(false);
      setComposerOpen(true);
    },
    newProject: () => openProjectDialog(),
  });
  useCloseMenusOnPressElsewhere(projectMenuOpen || sortMenuOpen, () => {
    setProjectMenuOpen(false);
    setSortMenuOpen(false);
  });

  // Marks the first drawn frame of the workspace screen, for the page benchmark.
  useEffect(() => {
    if (loaded) requestAnimationFrame(() => setTimeout(() => performance.mark("tickwell-ready"), 0));
  }, [loaded]);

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
            onDuplicateProject={duplicateProject}
            onDeleteProject={deleteProject}
          />
          {/* notes panel: NotesPanel for selectedProject, keyed by its id; note operations: createNote, setNoteBody, removeNote */}
          <SummaryCards
            total={scopeTasks.length}
            completedCount={completedCount}
            openCount={openCount}
            progressPercent={progressPercent}
            dueToday={dueToday}
          />
          <TaskPanel
            projects={workspace.projects}
            scopeTasks={scopeTasks}
            completedCount={completedCount}
            scope={scope}
            statusFilter={statusFilter}
            search={search}
            sortOrder={sortOrder}
            viewMode={viewMode}
            collapsedSections={collapsedSections}
            draggingTask={draggingTask}
            dropTarget={dropTarget}
            donePopTask={donePopTask}
            sortMenuOpen={sortMenuOpen}
            composer={
              composerOpen && (
                <TaskComposer
                  fields={{
                    title: composerTitle,
                    note: composerNote,
                    due: composerDue,
                    priority: composerPriority,
                    project: composerProject,
                  }}
                  projects={scope === "all" ? workspace.projects : null}
                  onChange={changeComposer}
                  onSubmit={submitComposer}
                  onCancel={() => setComposerOpen(false)}
                />
              )
            }
            onStatusFilter={setStatusFilter}
            onClearCompleted={clearCompleted}
            onChooseView={chooseView}
            onToggleSortMenu={toggleSortMenu}
            onChooseSort={chooseSort}
            onToggleSection={toggleSection}
            onToggleDone={toggleTaskDone}
            onOpenTask={openTask}
            onOpenComposer={openComposer}
            onDragBegin={setDraggingTask}
            onDragOver={dragOver}
            onDragLeave={dragLeave}
            onDrop={dropOn}
            onDragEnd={clearDrag}
          />
        </div>
      </main>
      {projectDialog !== null && (
        <ProjectDialog
          mode={projectDialog === "create" ? "create" : "edit"}
          fields={{ name: projectName, description: projectDescription, color: projectColor }}
          onChange={changeProjectFields}
          onSubmit={submitProjectDialog}
          onClose={closeProjectDialog}
        />
      )}
      {editingTask && (
        <TaskDialog
          task={editingTask}
          projects={workspace.projects}
          onChange={setEditingTask}
          onSave={saveTaskDialog}
          onDelete={deleteTask}
          onClose={() => setEditingTask(null)}
        />
      )}
      {infoPage && <InfoModal page={infoPage} onClose={() => setInfoPage(null)} />}
      {settingsOpen && <SettingsModal onClose={() => setSettingsOpen(false)} onImported={replaceWorkspace} />}
    </div>
  );
}
