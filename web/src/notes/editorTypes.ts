/** Inputs of the note editor; kept apart so the panel can name them without loading the editor. */
export interface NoteEditorProps {
  noteId: string;
  markdown: string;
  placeholder: string;
  onChange: (markdown: string) => void;
  onBlur: () => void;
}
