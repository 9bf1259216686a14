import { memo, startTransition, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType, type KeyboardEvent, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { ChevronDown, Maximize2, Minimize2, Plus, Search, StickyNote, Trash2, X } from "lucide-react";
import type { Note } from "../model/types";
import type { NotesPanelProps } from "../components/mounts/notes";
import type { NoteEditorProps } from "./editorTypes";
import { firstLines, noteTitle, parseBlocks, previewLines, renderBlocks, type MarkdownBlock } from "./markdown";
import { afterNextFrame } from "./frames";
import { PreviewScrollArea } from "./PreviewRun";
import { glideToTop } from "./glide";
import { holdDraft } from "../platform/handOver";

// The editor and its framework are fetched once the notes are listed, or when
// a note is first opened, whichever comes first. Loaded by hand rather than
// through a suspending component: the framework holds a suspended part back
// for a while after its fallback shows, which would delay the first editor by
// that much.
let noteEditor: ComponentType<NoteEditorProps> | null = null;
let noteEditorLoading: Promise<ComponentType<NoteEditorProps>> | null = null;

function loadNoteEditor(): Promise<ComponentType<NoteEditorProps>> {
  noteEditorLoading ??= import("./NoteEditor").then(
    (module) => (noteEditor = module.default),
    (error: unknown) => {
      // A later open tries again.
      noteEditorLoading = null;
      throw error;
    },
  );
  return noteEditorLoading;
}

export const DRAFT_DELAY_MS = 800;
// A face first draws only what fills its view, then adds the rest after that
// frame, this many entries at a time. The view is measured in lines of a
// preview: each block and list item takes one at least, an entry's header one.
const MORE_ENTRIES = 60;
const TYPING_PAUSE_MS = 500;
const LINE_PX = 20;
// The inline list is at most this high (the style sheet's notes-list).
const INLINE_VIEW_PX = 420;
// A navigation button is two lines high with its padding.
const NAV_BUTTON_PX = 40;
const EDITOR_PLACEHOLDER = "Write anything worth keeping — context, decisions, links. Use the buttons above to format.";


// One formatter for every entry: building one per date is what costs.
let dateFormat: Intl.DateTimeFormat | null = null;

export function formatNoteDate(text: string): string {
  const date = new Date(text);
  if (text === "" || Number.isNaN(date.getTime())) return "";
  dateFormat ??= new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" });
  return dateFormat.format(date);
}

function countText(n: number): string {
  return `${n} ${n === 1 ? "entry" : "entries"}`;
}

// A note's record is replaced whenever its body changes, so its blocks are parsed once per body.
const parsed = new WeakMap<Note, MarkdownBlock[]>();
function blocksOf(note: Note): MarkdownBlock[] {
  let blocks = parsed.get(note);
  if (blocks === undefined) {
    blocks = note.body.trim() === "" ? [] : parseBlocks(note.body);
    parsed.set(note, blocks);
  }
  return blocks;
}

/** The entries that fill a view of `viewLines`; the last of them shows only its first `lastLines` lines. */
function firstSlice(notes: Note[], viewLines: number): { entries: number; lastLines: number } {
  let left = viewLines;
  for (let i = 0; i < notes.length; i++) {
    left -= 1;
    const need = Math.max(previewLines(blocksOf(notes[i])), 1);
    if (need >= left) return { entries: i + 1, lastLines: Math.max(left, 1) };
    left -= need;
  }
  return { entries: notes.length, lastLines: Number.POSITIVE_INFINITY };
}

export function NotesPanel({ project, notes, onAdd, onUpdate, onDelete, onFullScreen }: NotesPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [fullScreen, setFullScreen] = useState(false);
  const [editingNoteId, setEditingNoteId] = useState<string | null>(null);
  const [noteSearch, setNoteSearch] = useState("");
  // The inline list or the full-screen scroll area, whichever is shown.
  const scrollArea = useRef<HTMLDivElement>(null);

  // The flush also runs from the timer, the editor's blur and removal, all set
  // up earlier: it reads the values of the latest rendering from here.
  const latest = useRef({ editingNoteId, notes, onAdd, onUpdate, onDelete, onFullScreen });
  latest.current = { editingNoteId, notes, onAdd, onUpdate, onDelete, onFullScreen };
  // How to read the draft of the note edited, from the editor's latest change;
  // none while it is unchanged since it was opened, whose draft is its body.
  const draft = useRef<{ id: string; read: () => string } | null>(null);
  const draftTimer = useRef(0);

  const flushNoteDraft = useCallback(() => {
    window.clearTimeout(draftTimer.current);
    const { editingNoteId: id, notes: current, onUpdate: update } = latest.current;
    if (id === null || draft.current?.id !== id) return;
    const note = current.find((n) => n.id === id);
    if (note === undefined) return;
    const text = draft.current.read();
    if (note.body !== text) update(id, text);
  }, []);

  // One timer: every change in the editor and every change of the note edited starts it again.
  const restartDraftTimer = useCallback(() => {
    window.clearTimeout(draftTimer.current);
    draftTimer.current = window.setTimeout(flushNoteDraft, DRAFT_DELAY_MS);
  }, [flushNoteDraft]);

  // When the editor last reported a change: the list grows in the pauses.
  const lastTyped = useRef(Number.NEGATIVE_INFINITY);
  const onDraft = useCallback(
    (id: string, read: () => string) => {
      lastTyped.current = performance.now();
      if (id !== latest.current.editingNoteId) return;
      draft.current = { id, read };
      restartDraftTimer();
    },
    [restartDraftTimer],
  );

  // Every way of ending or switching the edit goes through here, after the flush.
  const editNote = useCallback(
    (id: string | null) => {
      draft.current = null;
      window.clearTimeout(draftTimer.current);
      if (id !== null) restartDraftTimer();
      setEditingNoteId(id);
    },
    [restartDraftTimer],
  );

  const closeNoteEditor = useCallback(() => {
    flushNoteDraft();
    editNote(null);
  }, [flushNoteDraft, editNote]);

  const openNote = useCallback(
    (id: string) => {
      if (latest.current.editingNoteId === id) return;
      flushNoteDraft();
      editNote(id);
    },
    [flushNoteDraft, editNote],
  );

  const addNote = useCallback(() => {
    flushNoteDraft();
    editNote(latest.current.onAdd());
    setExpanded(true);
  }, [flushNoteDraft, editNote]);

  const deleteNote = useCallback(
    (id: string) => {
      editNote(null);
      latest.current.onDelete(id);
    },
    [editNote],
  );

  const toggleFullScreen = useCallback(() => {
    closeNoteEditor();
    setFullScreen((on) => !on);
    setNoteSearch("");
  }, [closeNoteEditor]);

  const leaveFullScreen = useCallback(() => {
    closeNoteEditor();
    setFullScreen(false);
    setNoteSearch("");
  }, [closeNoteEditor]);

  const collapse = useCallback(() => {
    closeNoteEditor();
    setExpanded(false);
  }, [closeNoteEditor]);

  // Removal (another project chosen, or the scope left it) writes the draft, and so does the program's end.
  useEffect(() => flushNoteDraft, [flushNoteDraft]);
  useEffect(() => holdDraft(flushNoteDraft), [flushNoteDraft]);

  const showFull = fullScreen && notes.length > 0;
  // The page beneath keeps its keys and its scroll bars out of the full-screen view.
  useLayoutEffect(() => {
    if (!showFull) return;
    const { onFullScreen } = latest.current;
    onFullScreen?.(true);
    return () => onFullScreen?.(false);
  }, [showFull]);
  useEffect(() => {
    if (!showFull) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") leaveFullScreen();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [showFull, leaveFullScreen]);

  // With the last note gone the panel starts over from the add button.
  if (notes.length === 0 && (expanded || fullScreen)) {
    setExpanded(false);
    setFullScreen(false);
  }

  const visibleNotes = useMemo(() => {
    const needle = noteSearch.trim().toLowerCase();
    if (needle === "") return notes;
    return notes.filter((n) => n.body.toLowerCase().includes(needle));
  }, [notes, noteSearch]);

  const stopGlide = useRef(() => {});
  const goTo = useCallback((id: string) => {
    // The note must be in the list before it can be scrolled to.
    flushSync(() => {
      setNoteSearch("");
      setRendered((r) => ({ ...r, count: Number.MAX_SAFE_INTEGER }));
    });
    stopGlide.current();
    const target = document.getElementById(`note-${id}`);
    if (scrollArea.current !== null && target !== null) stopGlide.current = glideToTop(scrollArea.current, target);
  }, []);

  const face = fullScreen ? "full" : expanded ? "inline" : "collapsed";
  useEffect(() => () => stopGlide.current(), [face]);
  // The count of entries shown, once the face has grown past its first slice; 0 until then.
  const [rendered, setRendered] = useState({ face, count: 0 });
  if (rendered.face !== face) setRendered({ face, count: 0 });
  const grown = rendered.face === face ? rendered.count : 0;
  const viewPx = face === "full" ? window.innerHeight : INLINE_VIEW_PX;
  const slice = useMemo(
    () => (face === "collapsed" ? { entries: 0, lastLines: 0 } : firstSlice(visibleNotes, Math.ceil(viewPx / LINE_PX))),
    [face, visibleNotes, viewPx],
  );
  const count = Math.max(grown, slice.entries);
  // In full screen the navigation lists every note, whatever the search; the
  // collapsed face lists none, so choosing a project costs no entries.
  const total = face === "full" ? Math.max(visibleNotes.length, notes.length) : face === "inline" ? visibleNotes.length : 0;
  useEffect(() => {
    if (count >= total) return;
    // Rendered a slice at a time and set aside for any input, so typing in
    // the editor while the list still grows waits for none of it.
    const more = () => startTransition(() => setRendered({ face, count: count + MORE_ENTRIES }));
    // Only the first step waits for the first frame; the rest follow as fast as
    // they can, but only in the pauses of typing: a step's commit can't be
    // interrupted, and a key that comes behind one waits for all of it.
    if (grown === 0) return afterNextFrame(more);
    let timer = 0;
    const step = () => {
      const wait = lastTyped.current + TYPING_PAUSE_MS - performance.now();
      if (wait > 0) timer = window.setTimeout(step, wait);
      else more();
    };
    timer = window.setTimeout(step, 0);
    return () => window.clearTimeout(timer);
  }, [face, grown, count, total]);

  // Once notes are on screen the editor's code is fetched, after that frame,
  // so that opening the first of them need not wait for it.
  useEffect(() => {
    if (face === "collapsed" || noteEditor !== null) return;
    return afterNextFrame(() => void loadNoteEditor().catch(() => {}));
  }, [face]);

  // Kept while the panel renders for anything else, such as a new count of entries shown.
  const entries = useMemo(
    () =>
      face === "collapsed" ? null : visibleNotes.length === 0 ? (
        <p className="notes-none">No notes match “{noteSearch}”.</p>
      ) : (
        inRuns(visibleNotes.slice(0, count), (note, i) => (
          <NoteEntry
            key={note.id}
            note={note}
            firstLines={i === slice.entries - 1 ? slice.lastLines : Number.POSITIVE_INFINITY}
            editing={note.id === editingNoteId}
            wrapped={fullScreen}
            onOpen={openNote}
            onDelete={deleteNote}
            onDraft={onDraft}
            onBlur={flushNoteDraft}
            onDone={closeNoteEditor}
          />
        ))
      ),
    [face, visibleNotes, count, slice, noteSearch, editingNoteId, fullScreen, openNote, deleteNote, onDraft, flushNoteDraft, closeNoteEditor],
  );
  const nav = useMemo(
    () =>
      face !== "full"
        ? null
        : notes
            .slice(0, Math.max(count, Math.ceil(viewPx / NAV_BUTTON_PX)))
            .map((note) => <NavEntry key={note.id} note={note} on={note.id === editingNoteId} onGo={goTo} />),
    [face, notes, count, viewPx, editingNoteId, goTo],
  );

  if (notes.length === 0) {
    return (
      <button type="button" className="notes-add" onClick={addNote}>
        <StickyNote />
        Add project notes
      </button>
    );
  }

  if (!expanded && !fullScreen) {
    const lastUpdated = notes.reduce((max, n) => (n.updatedAt > max ? n.updatedAt : max), "");
    return (
      <button type="button" className="notes-summary" onClick={() => setExpanded(true)}>
        <StickyNote />
        <b>Notes</b>
        <span>
          {countText(notes.length)}
          {lastUpdated !== "" ? ` · last updated ${formatNoteDate(lastUpdated)}` : null}
        </span>
        <ChevronDown />
      </button>
    );
  }

  const head = (
    <div className="notes-head">
      <StickyNote />
      <b>{fullScreen ? `Notes — ${project.name}` : "Notes"}</b>
      <span className="notes-count">{countText(notes.length)}</span>
      {fullScreen ? (
        <label className="notes-search">
          <Search />
          <input
            autoFocus
            value={noteSearch}
            placeholder="Search notes…"
            onChange={(event) => setNoteSearch(event.target.value)}
          />
        </label>
      ) : null}
      <button type="button" className="notes-action" onClick={addNote}>
        <Plus />
        Add note
      </button>
      {fullScreen ? (
        <button type="button" className="notes-action" title="Exit full screen (Esc)" onClick={toggleFullScreen}>
          <Minimize2 />
          Exit full screen
        </button>
      ) : (
        <button type="button" className="notes-action" title="Open full screen" onClick={toggleFullScreen}>
          <Maximize2 />
          Full screen
        </button>
      )}
      {fullScreen ? (
        <button type="button" className="icon" title="Close (Esc)" aria-label="Close (Esc)" onClick={leaveFullScreen}>
          <X />
        </button>
      ) : (
        <button type="button" className="notes-action" title="Collapse" aria-label="Collapse" onClick={collapse}>
          <ChevronDown className="flip" />
        </button>
      )}
    </div>
  );

  if (!fullScreen) {
    return (
      <section className="notes-panel">
        {head}
        <div className="notes-list" ref={scrollArea}>
          <PreviewScrollArea.Provider value={scrollArea}>{entries}</PreviewScrollArea.Provider>
        </div>
      </section>
    );
  }

  return (
    <div className="notes-full">
      <section className="notes-full-inner">
        {head}
        <div className="notes-full-body">
          <nav className="notes-nav">{nav}</nav>
          <div className="notes-scroll" ref={scrollArea}>
            <PreviewScrollArea.Provider value={scrollArea}>{entries}</PreviewScrollArea.Provider>
          </div>
        </div>
      </section>
    </div>
  );
}

// The engine's text input slows down with the number of elements beside the
// ones it passes through, so entries are drawn in runs of RUN_LENGTH
// positions, and the runs in groups of RUN_LENGTH runs: boxes of their own
// that add nothing to the look. Each is keyed by its index, so an entry keeps
// its element (and an open editor) until its position crosses a run's end.
export const RUN_LENGTH = 10;
const GROUP_LENGTH = RUN_LENGTH * RUN_LENGTH;

function inRuns(notes: Note[], entry: (note: Note, i: number) => ReactElement): ReactElement[] {
  const groups: ReactElement[] = [];
  for (let group = 0; group < notes.length; group += GROUP_LENGTH) {
    const runs: ReactElement[] = [];
    for (let run = group; run < Math.min(group + GROUP_LENGTH, notes.length); run += RUN_LENGTH) {
      runs.push(
        <div key={(run - group) / RUN_LENGTH} className="notes-run">
          {notes.slice(run, run + RUN_LENGTH).map((note, j) => entry(note, run + j))}
        </div>,
      );
    }
    groups.push(
      <div key={group / GROUP_LENGTH} className="notes-run">
        {runs}
      </div>,
    );
  }
  return groups;
}

interface NoteEntryProps {
  note: Note;
  /** How many lines of its preview the first frame shows; the rest follow after that frame. */
  firstLines: number;
  editing: boolean;
  wrapped: boolean;
  onOpen: (id: string) => void;
  onDelete: (id: string) => void;
  onDraft: (id: string, readDraft: () => string) => void;
  onBlur: () => void;
  onDone: () => void;
}

// Memoised so that typing in one note never renders the other previews again.
const NoteEntry = memo(function NoteEntry({ note, firstLines, editing, wrapped, onOpen, onDelete, onDraft, onBlur, onDone }: NoteEntryProps) {
  const title = noteTitle(note.body) || "Empty note";
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") onOpen(note.id);
  };
  const entry = (
    <article className={editing ? "note-entry editing" : "note-entry"}>
      <header>
        <span className="note-date">{formatNoteDate(note.createdAt)}</span>
        <span className="note-title" dir="auto">{title}</span>
        <button type="button" className="note-delete" title="Delete note" aria-label="Delete note" onClick={() => onDelete(note.id)}>
          <Trash2 />
        </button>
      </header>
      {editing ? (
        <>
          <EditorSlot
            noteId={note.id}
            markdown={note.body}
            placeholder={EDITOR_PLACEHOLDER}
            onChange={(read) => onDraft(note.id, read)}
            onBlur={onBlur}
          />
          <div className="note-actions">
            <button type="button" className="secondary" onClick={onDone}>
              Done
            </button>
          </div>
        </>
      ) : (
        <div className="note-body" role="button" tabIndex={0} onClick={() => onOpen(note.id)} onKeyDown={onKeyDown}>
          {note.body.trim() === "" ? <p className="note-empty">Click to write…</p> : <Preview blocks={blocksOf(note)} first={firstLines} />}
        </div>
      )}
    </article>
  );
  return wrapped ? <div id={`note-${note.id}`}>{entry}</div> : entry;
});

function EditorSlot(props: NoteEditorProps) {
  const [editor, setEditor] = useState(() => noteEditor);
  useEffect(() => {
    if (editor !== null) return;
    let shown = true;
    loadNoteEditor().then(
      (loaded) => {
        if (shown) setEditor(() => loaded);
      },
      (error: unknown) => console.error("note editor:", error),
    );
    return () => {
      shown = false;
    };
  }, [editor]);
  if (editor === null) return <div className="note-loading">Loading editor…</div>;
  const Editor = editor;
  return <Editor {...props} />;
}

// The lines past the first few follow after the first frame.
function Preview({ blocks, first }: { blocks: MarkdownBlock[]; first: number }) {
  const [all, setAll] = useState(false);
  const complete = all || previewLines(blocks) <= first;
  useEffect(() => {
    if (complete) return;
    return afterNextFrame(() => startTransition(() => setAll(true)));
  }, [complete]);
  const shown = useMemo(() => renderBlocks(complete ? blocks : firstLines(blocks, first)), [blocks, complete, first]);
  return <>{shown}</>;
}

const NavEntry = memo(function NavEntry({ note, on, onGo }: { note: Note; on: boolean; onGo: (id: string) => void }) {
  return (
    <button type="button" className={on ? "on" : undefined} onClick={() => onGo(note.id)}>
      <span>{formatNoteDate(note.createdAt)}</span>
      <b dir="auto">{noteTitle(note.body, 40) || "Empty note"}</b>
    </button>
  );
});
