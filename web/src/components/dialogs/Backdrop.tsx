import type { FormEvent, ReactNode } from "react";
import { X } from "lucide-react";

/**
 * Every dialog is drawn inside a backdrop, so whether one is open is read from
 * the page itself: the keyboard layer asks this, never a flag of its own.
 */
export function isDialogShown(root: ParentNode = document): boolean {
  return root.querySelector(".backdrop") !== null;
}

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
  onClose(): void;
  onSubmit(): void;
  children: ReactNode;
}

/** A dialog form over a backdrop. */
export function ModalForm({ onClose, onSubmit, children }: Props) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  return (
    <Backdrop onClose={onClose}>
      <form className="modal" onSubmit={submit}>
        {children}
      </form>
    </Backdrop>
  );
}

export function ModalHead({ caption, heading, onClose }: { caption: string; heading: string; onClose(): void }) {
  return (
    <div className="modal-head">
      <div>
        <small>{caption}</small>
        <h2>{heading}</h2>
      </div>
      <button type="button" className="icon" aria-label="Close" onClick={onClose}>
        <X />
      </button>
    </div>
  );
}
