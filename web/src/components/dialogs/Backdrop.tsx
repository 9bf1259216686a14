import { useId, useRef, type FormEvent, type ReactNode } from "react";
import { X } from "lucide-react";
import { useDialogFocus } from "./focus";

/** Covers the window; a press on the backdrop itself closes the dialog, presses inside it do not. */
export function Backdrop({ onClose, children }: { onClose(): void; children: ReactNode }) {
  return (
    <div
      className="backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}

interface Props {
  /** The head: the eyebrow line and the heading that names the dialog. */
  caption: string;
  heading: string;
  onClose(): void;
  onSubmit(): void;
  children: ReactNode;
}

/** A dialog form over a backdrop, under a head with a close button. */
export function ModalForm({ caption, heading, onClose, onSubmit, children }: Props) {
  const titleId = useId();
  const form = useRef<HTMLFormElement>(null);
  useDialogFocus(form);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  return (
    <Backdrop onClose={onClose}>
      <form ref={form} className="modal" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1} onSubmit={submit}>
        <div className="modal-head">
          <div>
            <small>{caption}</small>
            <h2 id={titleId}>{heading}</h2>
          </div>
          <button type="button" className="icon" aria-label="Close" onClick={onClose}>
            <X />
          </button>
        </div>
        {children}
      </form>
    </Backdrop>
  );
}
