import type { AppData } from "../model/types";

export const UNSAVED_PREFIX = "Changes are not saved: ";

/** The banner of a failed save: the error, and that it is being tried again. */
export function unsavedMessage(reason: unknown): string {
  const text = String(reason);
  return `${UNSAVED_PREFIX}${text}${/[.!?]$/.test(text) ? "" : "."} Tickwell keeps trying.`;
}

/** The pause before the n-th retry in a row (from 1): 1 s, 2 s, 4 s, … at most 30 s. */
export function retryDelay(n: number): number {
  return Math.min(1000 * 2 ** (n - 1), 30000);
}

export interface SaveChain {
  /** Queues one save of `data` behind every save queued before; settles when it has run. */
  enqueue(data: AppData): Promise<void>;
  /**
   * Waits until no save is outstanding, sending the latest workspace once more first
   * when the last save failed. True when the latest workspace is stored.
   */
  settle(): Promise<boolean>;
}

/**
 * One save outstanding at a time, in the order queued, each carrying the whole
 * workspace of its change. While the last save has failed, the latest workspace is
 * sent again after a growing pause, and at once with any new change.
 */
export function createSaveChain(
  save: (data: AppData) => Promise<unknown>,
  report: (message: string | null) => void,
): SaveChain {
  let tail: Promise<void> = Promise.resolve();
  let latest: AppData | null = null;
  let outstanding = 0;
  let failures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;

  const enqueue = (data: AppData) => {
    latest = data;
    clearTimeout(retryTimer);
    retryTimer = undefined;
    outstanding++;
    tail = tail
      .then(() => save(data))
      .then(
        () => {
          failures = 0;
          report(null);
        },
        (reason: unknown) => {
          failures++;
          report(unsavedMessage(reason));
        },
      )
      .finally(() => {
        outstanding--;
        // A save queued behind this one carries the latest workspace already.
        if (failures > 0 && outstanding === 0) {
          retryTimer = setTimeout(() => void enqueue(latest!), retryDelay(failures));
        }
      });
    return tail;
  };

  return {
    enqueue,
    async settle() {
      if (failures > 0 && outstanding === 0 && latest !== null) void enqueue(latest);
      for (let seen = tail; ; seen = tail) {
        await seen;
        if (seen === tail) return failures === 0;
      }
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
