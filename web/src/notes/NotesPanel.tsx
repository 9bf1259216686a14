import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { ChevronDown, Maximize2, Minimize2, Plus, Search, StickyNote, Trash2, X } from "lucide-react";
import type { Note } from "../model/types";
import type { NotesPanelProps } from "../components/mounts/notes";
import { noteTitle, renderMarkdown } from "./markdown";

// The editor and its framework are fetched the first time a note is opened.
const NoteEditor = lazy(() => import("./NoteEditor"));

export const DRAFT_DELAY_MS = 800;
// A face with many notes shows its first entries in the first frame and adds the rest frame by frame.
const FIRST_ENTRIES = 24;
const MORE_ENTRIES = 60;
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

export function NotesPanel({ project, notes, onAdd, onUpdate, onDelete }: NotesPanelProps) {
  const [expanded, setExpanded] = useState(false);
  const [fullScreen, setFullScreen] = useState(false);
  const [editingNoteId, setEditingNoteId] = useState<string | null>(null);
  const [noteDraft, setNoteDraft] = useState("");
  const [noteSearch, setNoteSearch] = useState("");

  // The flush also runs from the timer, the editor's blur and removal, all set
  // up earlier: it reads the values of the latest rendering from here.
  const latest = useRef({ editingNoteId, noteDraft, notes, onAdd, onUpdate, onDelete });
  latest.current = { editingNoteId, noteDraft, notes, onAdd, onUpdate, onDelete };

  const flushNoteDraft = useCallback(() => {
    const { editingNoteId: id, noteDraft: draft, notes: current, onUpdate: update } = latest.current;
    if (id === null) return;
    const note = current.find((n) => n.id === id);
    if (note === undefined || note.body === draft) return;
    update(id, draft);
  }, []);

  const closeNoteEditor = useCallback(() => {
    flushNoteDraft();
    setEditingNoteId(null);
  }, [flushNoteDraft]);

  const openNote = useCallback(
    (id: string) => {
      if (latest.current.editingNoteId === id) return;
      flushNoteDraft();
      const note = latest.current.notes.find((n) => n.id === id);
      setNoteDraft(note?.body ?? "");
      setEditingNoteId(id);
    },
    [flushNoteDraft],
  );

  const addNote = useCallback(() => {
    flushNoteDraft();
    const id = latest.current.onAdd();
    setNoteDraft("");
    setEditingNoteId(id);
    setExpanded(true);
  }, [flushNoteDraft]);

  const deleteNote = useCallback((id: string) => {
    setEditingNoteId(null);
    latest.current.onDelete(id);
  }, []);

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

  // One timer: every change of the draft or of the note edited starts it again.
  useEffect(() => {
    if (editingNoteId === null) return;
    const timer = window.setTimeout(flushNoteDraft, DRAFT_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [editingNoteId, noteDraft, flushNoteDraft]);

  // Removal (another project chosen, or the scope left it) writes the draft.
  useEffect(() => flushNoteDraft, [flushNoteDraft]);

  const showFull = fullScreen && notes.length > 0;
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

  const goTo = useCallback((id: string) => {
    // The note must be in the list before it can be scrolled to.
    flushSync(() => {
      setNoteSearch("");
      setRendered((r) => ({ ...r, count: Number.MAX_SAFE_INTEGER }));
    });
    document.getElementById(`note-${id}`)?.scrollIntoView({ behavior: "smooth", block: "start" });
  }, []);

  const face = fullScreen ? "full" : expanded ? "inline" : "collapsed";
  const [rendered, setRendered] = useState({ face, count: FIRST_ENTRIES });
  if (rendered.face !== face) setRendered({ face, count: FIRST_ENTRIES });
  const count = rendered.face === face ? rendered.count : FIRST_ENTRIES;
  useEffect(() => {
    if (count >= visibleNotes.length) return;
    const timer = window.setTimeout(() => setRendered((r) => ({ ...r, count: r.count + MORE_ENTRIES })), 0);
    return () => window.clearTimeout(timer);
  }, [count, visibleNotes.length]);

  // Kept while only the draft changes, so a keystroke renders none of the entries again.
  const entries = useMemo(
    () =>
      visibleNotes.length === 0 ? (
        <p className="notes-none">No notes match “{noteSearch}”.</p>
      ) : (
        visibleNotes.slice(0, count).map((note) => (
          <NoteEntry
            key={note.id}
            note={note}
            editing={note.id === editingNoteId}
            wrapped={fullScreen}
            onOpen={openNote}
            onDelete={deleteNote}
            onDraft={setNoteDraft}
            onBlur={flushNoteDraft}
            onDone={closeNoteEditor}
          />
        ))
      ),
    [visibleNotes, count, noteSearch, editingNoteId, fullScreen, openNote, deleteNote, flushNoteDraft, closeNoteEditor],
  );
  const nav = useMemo(
    () => notes.map((note) => <NavEntry key={note.id} note={note} on={note.id === editingNoteId} onGo={goTo} />),
    [notes, editingNoteId, goTo],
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
        <div className="notes-list">{entries}</div>
      </section>
    );
  }

  return (
    <div className="notes-full">
      <section className="notes-full-inner">
        {head}
        <div className="notes-full-body">
          <nav className="notes-nav">{nav}</nav>
          <div className="notes-scroll">
            {entries}
          </div>
        </div>
      </section>
    </div>
  );
}

interface NoteEntryProps {
  note: Note;
  editing: boolean;
  wrapped: boolean;
  onOpen: (id: string) => void;
  onDelete: (id: string) => void;
  onDraft: (markdown: string) => void;
  onBlur: () => void;
  onDone: () => void;
}

// Memoised so that typing in one note never renders the other previews again.
const NoteEntry = memo(function NoteEntry({ note, editing, wrapped, onOpen, onDelete, onDraft, onBlur, onDone }: NoteEntryProps) {
  const title = noteTitle(note.body) || "Empty note";
  const preview = useMemo(() => (note.body.trim() === "" ? null : renderMarkdown(note.body)), [note.body]);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") onOpen(note.id);
  };
  const entry = (
    <article className={editing ? "note-entry editing" : "note-entry"}>
      <header>
        <span className="note-date">{formatNoteDate(note.createdAt)}</span>
        <span className="note-title">{title}</span>
        <button type="button" className="note-delete" title="Delete note" aria-label="Delete note" onClick={() => onDelete(note.id)}>
          <Trash2 />
        </button>
      </header>
      {editing ? (
        <>
          <Suspense fallback={<div className="note-loading">Loading editor…</div>}>
            <NoteEditor noteId={note.id} markdown={note.body} placeholder={EDITOR_PLACEHOLDER} onChange={onDraft} onBlur={onBlur} />
          </Suspense>
          <div className="note-actions">
            <button type="button" className="secondary" onClick={onDone}>
              Done
            </button>
          </div>
        </>
      ) : (
        <div className="note-body" role="button" tabIndex={0} onClick={() => onOpen(note.id)} onKeyDown={onKeyDown}>
          {preview ?? <p className="note-empty">Click to write…</p>}
        </div>
      )}
    </article>
  );
  return wrapped ? <div id={`note-${note.id}`}>{entry}</div> : entry;
});

const NavEntry = memo(function NavEntry({ note, on, onGo }: { note: Note; on: boolean; onGo: (id: string) => void }) {
  return (
    <button type="button" className={on ? "on" : undefined} onClick={() => onGo(note.id)}>
      <span>{formatNoteDate(note.createdAt)}</span>
      <b>{noteTitle(note.body, 40) || "Empty note"}</b>
    </button>
  );
});
