export type IdKind = "task" | "project" | "note";

/** "<kind>-<ms since 1970>-<six base-36 characters>". */
export function newId(kind: IdKind, now: number = Date.now()): string {
  // A fraction's base-36 text can be short (0.5 is "0.i"); its further digits are zeros.
  const digits = (Math.random().toString(36).slice(2) + "000000").slice(0, 6);
  return `${kind}-${now}-${digits}`;
}
