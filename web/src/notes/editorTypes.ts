/** Inputs of the note editor; kept apart so the panel can name them without loading the editor. */
export interface NoteEditorProps {
  noteId: string;
  markdown: string;
  placeholder: string;
  /**
   * Called after every content change with the way to read the draft: the
   * Markdown of what the editor then shows. Exporting costs; reading it only
   * when the draft is written keeps it out of every keystroke.
   */
  onChange: (readDraft: () => string) => void;
  onBlur: () => void;
}
