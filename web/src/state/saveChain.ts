import type { AppData } from "../model/types";

export const UNSAVED_PREFIX = "Changes are not saved: ";

export interface SaveChain {
  /** Queues one save of `data` behind every save queued before; settles when it has run. */
  enqueue(data: AppData): Promise<void>;
}

/**
 * One save outstanding at a time, in the order queued, each carrying the whole
 * workspace of its change. A failed save is reported and never resent by itself:
 * the next change carries everything anyway.
 */
export function createSaveChain(
  save: (data: AppData) => Promise<unknown>,
  report: (message: string | null) => void,
): SaveChain {
  let tail: Promise<void> = Promise.resolve();
  return {
    enqueue(data) {
      tail = tail
        .then(() => save(data))
        .then(
          () => report(null),
          (reason: unknown) => report(UNSAVED_PREFIX + String(reason)),
        );
      return tail;
    },
  };
}

/**
 * Resolves once the frame after a change has reached the window. A save hands the
 * whole workspace over on the page's thread, so starting it after that frame keeps
 * the click that caused it responsive. The first animation frame comes before its
 * own paint, and the web view draws without compositing: it paints the next frame
 * only after the window has taken the one before, so the second animation frame
 * is the sign that the first is on screen. The timer covers a hidden window, which
 * paints nothing (long enough that a busy frame is not cut short); without frames
 * at all (no requestAnimationFrame) there is nothing to wait for.
 */
export function afterNextPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    let started = false;
    const go = () => {
      if (started) return;
      started = true;
      setTimeout(resolve, 0);
    };
    requestAnimationFrame(() => requestAnimationFrame(go));
    setTimeout(go, 200);
  });
}
