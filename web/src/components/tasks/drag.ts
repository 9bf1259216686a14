// Native drag and drop for rows and cards, attached only in manual order.
import type { DragEvent } from "react";
import { dropSide, type DropSide, type ViewMode } from "../../model/views";

export interface DragCallbacks {
  view: ViewMode;
  /** The drag has begun; called on the next turn so the drag image is taken before the row dims. */
  onBegin(id: string): void;
  onOver(id: string, side: DropSide): void;
  onLeave(id: string): void;
  onDrop(id: string, side: DropSide): void;
  /** `clearDrag`: also after a cancelled drag. */
  onEnd(): void;
}

export function dragHandlers(id: string, drag: DragCallbacks) {
  return {
    draggable: true,
    onDragStart(e: DragEvent<HTMLElement>) {
      const el = e.currentTarget;
      const r = el.getBoundingClientRect();
      e.dataTransfer.effectAllowed = "move";
      e.dataTransfer.setData("text/plain", id);
      e.dataTransfer.setDragImage(el, e.clientX - r.left, e.clientY - r.top);
      setTimeout(() => drag.onBegin(id), 0);
    },
    onDragOver(e: DragEvent<HTMLElement>) {
      e.preventDefault();
      e.dataTransfer.dropEffect = "move";
      drag.onOver(id, dropSide(e, e.currentTarget, drag.view));
    },
    onDragLeave(e: DragEvent<HTMLElement>) {
      const to = e.relatedTarget;
      if (to instanceof Node) {
        if (e.currentTarget.contains(to)) return;
      } else {
        // The web view leaves relatedTarget empty on drag events: a pointer
        // still inside the element has only moved onto one of its children.
        const r = e.currentTarget.getBoundingClientRect();
        if (e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top && e.clientY < r.bottom) return;
      }
      drag.onLeave(id);
    },
    onDrop(e: DragEvent<HTMLElement>) {
      e.preventDefault();
      drag.onDrop(id, dropSide(e, e.currentTarget, drag.view));
    },
    onDragEnd() {
      drag.onEnd();
    },
  };
}

export function itemClasses(
  base: string,
  completed: boolean,
  draggable: boolean,
  dragging: boolean,
  drop: DropSide | null,
): string {
  let c = base;
  if (completed) c += " done";
  if (draggable) c += " draggable";
  if (dragging) c += " dragging";
  if (drop) c += ` drop-${drop}`;
  return c;
}
