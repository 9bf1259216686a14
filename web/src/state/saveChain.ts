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
 * Resolves once the browser has had a chance to paint. A save serialises the whole
 * workspace on the page's thread, so starting it after the frame keeps the click
 * that caused it responsive. The timer covers a hidden window, which paints nothing;
 * without frames at all (no requestAnimationFrame) there is nothing to wait for.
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
    requestAnimationFrame(go);
    setTimeout(go, 50);
  });
}
