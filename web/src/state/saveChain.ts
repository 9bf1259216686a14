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
