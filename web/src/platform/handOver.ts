// The native side calls the page before the program ends (quit, restart, a signal):
// the page first writes what it holds outside the workspace, then lets its saves go.

const drafts = new Set<() => void>();

/** Registers the writer of a draft kept outside the workspace (an open note); returns its removal. */
export function holdDraft(write: () => void): () => void {
  drafts.add(write);
  return () => void drafts.delete(write);
}

type HandOver = () => Promise<boolean>;
const slot = globalThis as { __tickwellHandOver?: HandOver };

/**
 * Installs what the native side calls: it writes every draft, then answers with
 * `settle`, true once everything is stored. Returns its removal.
 */
export function answerHandOver(settle: () => Promise<boolean>): () => void {
  const handOver: HandOver = () => {
    for (const write of drafts) write();
    return settle();
  };
  slot.__tickwellHandOver = handOver;
  return () => {
    if (slot.__tickwellHandOver === handOver) delete slot.__tickwellHandOver;
  };
}
