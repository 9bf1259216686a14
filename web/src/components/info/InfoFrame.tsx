import { useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { Backdrop } from "../dialogs/Backdrop";
import { useDialogFocus } from "../dialogs/focus";

interface Props {
  /** Extra classes after "modal info-modal". */
  className?: string;
  titleId: string;
  icon: ReactNode;
  eyebrow: string;
  title: string;
  /** Under the title, inside the head. */
  subtitle?: ReactNode;
  onClose(): void;
  /** The scrolling body. */
  children: ReactNode;
}

/**
 * The frame of the information pages and the settings dialog: a fixed head and
 * "Done" row around a body that scrolls. A press on the backdrop itself closes it.
 */
export function InfoFrame({ className, titleId, icon, eyebrow, title, subtitle, onClose, children }: Props) {
  const frame = useRef<HTMLElement>(null);
  useDialogFocus(frame);
  return (
    <Backdrop onClose={onClose}>
      <section
        className={className ? `modal info-modal ${className}` : "modal info-modal"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        ref={frame}
      >
        <div className="modal-head">
          <div className="info-title">
            <span>{icon}</span>
            <div>
              <small>{eyebrow}</small>
              <h2 id={titleId}>{title}</h2>
              {subtitle}
            </div>
          </div>
          <button type="button" className="icon" aria-label="Close" onClick={onClose}>
            <X />
          </button>
        </div>
        {children}
        <div className="modal-actions">
          <button type="button" className="primary" onClick={onClose}>
            Done
          </button>
        </div>
      </section>
    </Backdrop>
  );
}
