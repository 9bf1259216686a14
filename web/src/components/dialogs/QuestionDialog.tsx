// The yes/no question asked before a removal, drawn over what it was asked from.
// "Cancel" has the focus, so Enter keeps everything; Escape and a press on the
// backdrop say no as well.
import { useId, useRef } from "react";
import { Trash2 } from "lucide-react";
import type { Question } from "../../state/overlay";
import { clearCompletedQuestion, deleteProjectQuestion, deleteTaskQuestion } from "../../state/editing";
import { Backdrop } from "./Backdrop";
import { useDialogFocus } from "./focus";

function wording(q: Question): { text: string; yes: string } {
  switch (q.kind) {
    case "delete-task":
      return { text: deleteTaskQuestion(q.task.title), yes: "Delete task" };
    case "clear-completed":
      return { text: clearCompletedQuestion(q.ids.length), yes: "Remove" };
    case "delete-project":
      return { text: deleteProjectQuestion(q.project.name), yes: "Delete project" };
  }
}

interface Props {
  question: Question;
  onYes(): void;
  onNo(): void;
}

export function QuestionDialog({ question, onYes, onNo }: Props) {
  const titleId = useId();
  const box = useRef<HTMLElement>(null);
  useDialogFocus(box);
  const { text, yes } = wording(question);
  return (
    <Backdrop onClose={onNo}>
      <section
        ref={box}
        className="modal question"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <h2 id={titleId}>{text}</h2>
        <div className="modal-actions">
          <button type="button" autoFocus onClick={onNo}>
            Cancel
          </button>
          <button type="button" className="danger" onClick={onYes}>
            <Trash2 />
            {yes}
          </button>
        </div>
      </section>
    </Backdrop>
  );
}
