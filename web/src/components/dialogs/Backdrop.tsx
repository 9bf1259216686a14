import type { FormEvent, ReactNode } from "react";
import { X } from "lucide-react";

interface Props {
  onClose(): void;
  onSubmit(): void;
  children: ReactNode;
}

/** A dialog form over a backdrop; a press on the backdrop itself closes it, presses inside do not. */
export function ModalForm({ onClose, onSubmit, children }: Props) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit();
  };
  return (
    <div
      className="backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <form className="modal" onSubmit={submit}>
        {children}
      </form>
    </div>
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
