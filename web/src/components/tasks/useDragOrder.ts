// Which task is being dragged and where it would land, for manual order.
import { useCallback, useState } from "react";
import type { DropSide, DropTarget } from "../../model/views";

export type MoveTask = (dragged: string | null, target: string, side: DropSide, boardGrouped: boolean) => void;

export function useDragOrder(moveTask: MoveTask, boardGrouped: boolean) {
  const [draggingTask, setDraggingTask] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  const onDragEnd = useCallback(() => {
    setDraggingTask(null);
    setDropTarget(null);
  }, []);
  const onDragOver = useCallback(
    (id: string, side: DropSide) => setDropTarget((t) => (t && t.id === id && t.side === side ? t : { id, side })),
    [],
  );
  const onDragLeave = useCallback((id: string) => setDropTarget((t) => (t?.id === id ? null : t)), []);
  const onDrop = useCallback(
    (id: string, side: DropSide) => {
      moveTask(draggingTask, id, side, boardGrouped);
      onDragEnd();
    },
    [draggingTask, boardGrouped, moveTask, onDragEnd],
  );
  return { draggingTask, dropTarget, onDragBegin: setDraggingTask, onDragOver, onDragLeave, onDrop, onDragEnd };
}
