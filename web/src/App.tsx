import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AppData, InfoPage, Project, Task } from "./model/types";
import { dateFromToday } from "./model/dates";
import { openDueOn } from "./model/counts";
import { countTasks, progressPercent, scopeTasks as tasksOfScope, selectedProjectOf } from "./model/views";
import type { Scope, SortOrder, StatusFilter } from "./model/views";
import { useWorkspace } from "./hooks/useWorkspace";
import { useViewState } from "./hooks/useViewState";
import { useEditing } from "./hooks/useEditing";
import { useShellEvent, useTextOnlyContextMenu, useUpdateDot } from "./hooks/useShell";
import { useCloseMenusOnPressElsewhere, useKeyboard } from "./hooks/useKeyboard";
import * as overlays from "./state/overlay";
import { StorageScreen } from "./components/layout/StorageScreen";
import { Banner } from "./components/layout/Banner";
import { Sidebar } from "./components/layout/Sidebar";
import { TopBar } from "./components/layout/TopBar";
import { Heading } from "./components/layout/Heading";
import { SummaryCards } from "./components/layout/SummaryCards";
import { Dialogs } from "./components/layout/Dialogs";
import { TaskPanel } from "./components/tasks/TaskPanel";
import { useDragOrder } from "./components/tasks/useDragOrder";
import { TaskComposer } from "./components/dialogs/TaskComposer";
import { QuestionDialog } from "./components/dialogs/QuestionDialog";
import { NotesPanel } from "./components/mounts/notes";
import { layOutNotesFacesAhead } from "./notes/fontsAhead";

export default function App() {
  const ws = useWorkspace();
  const view = useViewState();
  const [overlay, setOverlay] = useState<overlays.Overlay>(overlays.nothingOpen);
  const [updateDot, clearUpdateDot] = useUpdateDot();
  const [notesFullScreen, setNotesFullScreen] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const mainRef = useRef<HTMLElement>(null);
  const { workspace } = ws;

  // A new scope starts at the top. Scrolled before it is drawn, so the long
  // list's window is worked out for the top, not for where the old scope was.
  const startAtTop = () => {
    if (mainRef.current) mainRef.current.scrollTop = 0;
  };
  const selectScope = useCallback(
    (scope: Scope, status?: StatusFilter) => {
      startAtTop();
      view.selectScope(scope, status);
      setOverlay(overlays.closeMenus);
    },
    [view.selectScope],
  );
  const setScope = useCallback(
    (scope: Scope) => {
      startAtTop();
      view.setScope(scope);
    },
    [view.setScope],
  );
  const edits = useEditing({ ws, scope: view.scope, selectScope, setScope, setOverlay });
  const boardGrouped = view.viewMode === "board" && view.scope === "all";
  const drag = useDragOrder(edits.moveTask, boardGrouped);

  // What is open, and the ways in and out.
  const close = useCallback(() => setOverlay(overlays.closeDialog), []);
  const decline = useCallback(() => setOverlay(overlays.decline), []);
  const openComposer = useCallback(() => setOverlay(overlays.openComposer), []);
  const openTask = useCallback((task: Task) => setOverlay((o) => overlays.show(o, { kind: "task", task })), []);
  const openProjectDialog = useCallback(
    (project: Project | null = null) => setOverlay((o) => overlays.show(o, { kind: "project", project, pendingTask: null })),
    [],
  );
  const createProject = useCallback(() => setOverlay(overlays.newProjectKey), []);
  const openSettings = useCallback(() => {
    setOverlay((o) => overlays.show(o, { kind: "settings" }));
    clearUpdateDot();
  }, [clearUpdateDot]);
  const openInfo = useCallback(
    (page: InfoPage) => setOverlay((o) => overlays.show(o, { kind: "info", page })),
    [],
  );
  const toggleProjectMenu = useCallback(() => setOverlay((o) => overlays.toggleMenu(o, "project-menu")), []);
  const closeComposer = useCallback(() => setOverlay(overlays.closeComposer), []);
  const toggleSortMenu = useCallback(() => setOverlay((o) => overlays.toggleMenu(o, "sort-menu")), []);
  const chooseSort = useCallback(
    (order: SortOrder) => {
      view.chooseSort(order);
      setOverlay(overlays.closeMenus);
    },
    [view.chooseSort],
  );

  /** The settings dialog's `onImported`: the new workspace, the dialog closed, the scope kept if it still exists. */
  const { replaceWorkspace } = ws;
  const onImported = useCallback(
    (incoming: AppData) => {
      const next = replaceWorkspace(incoming);
      close();
      if (view.scope !== "all" && !next.projects.some((p) => p.id === view.scope)) selectScope("all");
    },
    [replaceWorkspace, close, view.scope, selectScope],
  );

  useShellEvent("quick-capture", openComposer);
  useTextOnlyContextMenu();
  useKeyboard(ws.loaded, { overlay, notesFullScreen, search: searchRef, setOverlay });
  // A question asked from the project menu covers it: answering it is no press elsewhere.
  useCloseMenusOnPressElsewhere(overlays.isMenu(overlay.open) && !overlay.question, () => setOverlay(overlays.closeMenus));

  // Derived values.
  const selectedProject = useMemo(() => selectedProjectOf(workspace.projects, view.scope), [workspace.projects, view.scope]);
  const scopeTasks = useMemo(() => tasksOfScope(workspace.tasks, view.scope), [workspace.tasks, view.scope]);
  const projectNotes = useMemo(
    () => (selectedProject ? workspace.notes.filter((n) => n.projectId === selectedProject.id) : []),
    [workspace.notes, selectedProject],
  );
  // Each keystroke in the search box renders App; these walk every task of the scope.
  const { completedCount, openCount } = useMemo(() => countTasks(scopeTasks), [scopeTasks]);
  const today = dateFromToday(0);
  const dueToday = useMemo(() => openDueOn(scopeTasks, today), [scopeTasks, today]);

  // One element while its inputs stay, so the task panel need not draw again for it.
  const composerProjects = view.scope === "all" ? workspace.projects : null;
  const composer = useMemo(
    () => (
      <TaskComposer
        open={overlay.composer}
        projects={composerProjects}
        madeCount={edits.composerMade}
        onSubmit={edits.submitComposer}
        onCancel={closeComposer}
      />
    ),
    [overlay.composer, composerProjects, edits.composerMade, edits.submitComposer, closeComposer],
  );

  // Marks the first drawn frame of the workspace screen, for the page benchmark.
  useEffect(() => {
    if (ws.loaded) requestAnimationFrame(() => setTimeout(() => performance.mark("tickwell-ready"), 0));
  }, [ws.loaded]);
  // Builds the notes faces' font sizes before the first project is chosen.
  useEffect(() => (ws.loaded ? layOutNotesFacesAhead() : undefined), [ws.loaded]);

  if (!ws.loaded) return <StorageScreen message={ws.storageMessage} onRetry={ws.retry} />;

  return (
    <div className={["app-shell", notesFullScreen && "notes-full-open", overlays.dialogShown(overlay) && "dialog-open"].filter(Boolean).join(" ")}>
      {ws.storageMessage && <Banner message={ws.storageMessage} />}
      <Sidebar
        projects={workspace.projects}
        tasks={workspace.tasks}
        scope={view.scope}
        statusFilter={view.statusFilter}
        completedCount={completedCount}
        updateDot={updateDot}
        onSelectScope={selectScope}
        onCreateProject={createProject}
        onOpenSettings={openSettings}
        onOpenInfo={openInfo}
      />
      <main ref={mainRef} className={view.viewMode === "board" ? "board-mode" : undefined}>
        <TopBar search={view.search} onSearch={view.setSearch} searchRef={searchRef} onAddTask={openComposer} />
        <div className="content">
          <Heading
            project={selectedProject}
            menuOpen={overlays.isOpen(overlay, "project-menu")}
            onToggleMenu={toggleProjectMenu}
            onEditProject={openProjectDialog}
            onDuplicateProject={edits.duplicateProject}
            onDeleteProject={edits.deleteProject}
          />
          {selectedProject && (
            <NotesPanel
              key={selectedProject.id}
              project={selectedProject}
              notes={projectNotes}
              onAdd={edits.createNote}
              onUpdate={edits.setNoteBody}
              onDelete={edits.removeNote}
              onFullScreen={setNotesFullScreen}
            />
          )}
          <SummaryCards
            total={scopeTasks.length}
            completedCount={completedCount}
            openCount={openCount}
            progressPercent={progressPercent(completedCount, scopeTasks.length)}
            dueToday={dueToday}
          />
          <TaskPanel
            projects={workspace.projects}
            scopeTasks={scopeTasks}
            completedCount={completedCount}
            scope={view.scope}
            statusFilter={view.statusFilter}
            search={view.search}
            sortOrder={view.sortOrder}
            viewMode={view.viewMode}
            collapsedSections={view.collapsedSections}
            donePopTask={edits.donePopTask}
            sortMenuOpen={overlays.isOpen(overlay, "sort-menu")}
            composer={composer}
            onStatusFilter={view.setStatusFilter}
            onClearCompleted={edits.clearCompleted}
            onChooseView={view.chooseView}
            onToggleSortMenu={toggleSortMenu}
            onChooseSort={chooseSort}
            onToggleSection={view.toggleSection}
            onToggleDone={edits.toggleTaskDone}
            onOpenTask={openTask}
            onOpenComposer={openComposer}
            {...drag}
          />
        </div>
      </main>
      <Dialogs
        dialog={overlays.dialogOf(overlay)}
        projects={workspace.projects}
        onClose={close}
        onSaveTask={edits.saveTask}
        onDeleteTask={edits.deleteTask}
        onSubmitProject={edits.submitProject}
        onImported={onImported}
      />
      {overlay.question && (
        <QuestionDialog
          key={overlay.question.kind}
          question={overlay.question}
          onYes={() => overlay.question && edits.answerYes(overlay.question)}
          onNo={decline}
        />
      )}
    </div>
  );
}
