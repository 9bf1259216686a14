// The argument of `save_data` as UTF-8 JSON bytes, equal to the encoding of
// JSON.stringify({ data }) with every text well-formed, built from cached
// pieces instead of anew.
//
// The pages never change a record in place (every edit builds a new object), so
// a record object always stands for the same text. Each list is cut into runs of
// records; a run ends after a record whose id picks it as a boundary, so adding,
// removing or moving one record changes only the runs around it, and the encoded
// bytes of every other run are reused as they are. Per save that leaves a walk
// over the records comparing identities and the new runs' encoding; the bridge
// copies the pieces into the bodies it sends, a few megabytes at a time.
import type { AppData } from "./types";

interface Run {
  records: readonly unknown[];
  bytes: Uint8Array;
}

const encoder = new TextEncoder();
// Keyed by a run's first record; a record starts at most one run at a time.
const runs = new WeakMap<object, Run>();
const MAX_RUN = 512;

/** About one record in 128 ends a run; the random tail of page-made ids spreads them evenly. */
function endsRun(record: unknown): boolean {
  if (record === null || typeof record !== "object") return false;
  const id = (record as { id?: unknown }).id;
  if (typeof id !== "string" || id.length < 2) return false;
  return (id.charCodeAt(id.length - 1) * 31 + id.charCodeAt(id.length - 2)) % 128 === 0;
}

// JSON.stringify writes a lone surrogate as a \u escape, which no UTF-8 reader
// takes: one such character in any text would refuse the whole save. A run or
// value holding one is written again with U+FFFD in its place. The check is one
// scan of text already built; a backslash typed before "ud" only costs a second
// stringify of its run.
const wellFormed = (_key: string, value: unknown) => (typeof value === "string" ? value.toWellFormed() : value);
const mayHoldLoneSurrogate = (json: string) => json.includes("\\ud");

function itemText(value: unknown, replacer?: typeof wellFormed): string {
  // As inside an array: what JSON.stringify leaves out is written as null.
  return JSON.stringify(value, replacer) ?? "null";
}

function runBytes(list: readonly unknown[], start: number, end: number): Uint8Array {
  const first = list[start];
  const cacheable = first !== null && typeof first === "object";
  if (cacheable) {
    const cached = runs.get(first);
    if (cached && cached.records.length === end - start) {
      let same = true;
      for (let i = start; i < end && same; i++) same = cached.records[i - start] === list[i];
      if (same) return cached.bytes;
    }
  }
  const records = list.slice(start, end);
  let text = records.map((r) => itemText(r)).join(",");
  if (mayHoldLoneSurrogate(text)) text = records.map((r) => itemText(r, wellFormed)).join(",");
  const bytes = encoder.encode(text);
  // In development a record changed in place after this point throws instead
  // of being saved with its old text.
  if (import.meta.env.DEV) for (const r of records) if (r !== null && typeof r === "object") Object.freeze(r);
  if (cacheable) runs.set(first, { records, bytes });
  return bytes;
}

const COMMA = encoder.encode(",");

/** The pieces, in order, yielding after each run so that a caller can stop and let a frame through. */
function* argumentPieces(data: AppData, out: Uint8Array[]): Generator<void, void, void> {
  out.push(encoder.encode('{"data":{'));
  let first = true;
  for (const [key, value] of Object.entries(data)) {
    const head = (first ? "" : ",") + JSON.stringify(key) + ":";
    if (Array.isArray(value)) {
      out.push(encoder.encode(head + "["));
      const list: readonly unknown[] = value;
      let start = 0;
      for (let i = 0; i < list.length; i++) {
        if (i + 1 === list.length || endsRun(list[i]) || i + 1 - start >= MAX_RUN) {
          if (start > 0) out.push(COMMA);
          out.push(runBytes(list, start, i + 1));
          start = i + 1;
          yield;
        }
      }
      out.push(encoder.encode("]"));
    } else {
      let text = JSON.stringify(value);
      if (text === undefined) continue;
      if (mayHoldLoneSurrogate(text)) text = JSON.stringify(value, wellFormed);
      out.push(encoder.encode(head + text));
    }
    first = false;
  }
  out.push(encoder.encode("}}"));
}

// Longer than this on the page's thread at a stretch and a frame waits visibly.
const SLICE_MS = 8;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The UTF-8 bytes of JSON.stringify({ data }), as the list of pieces that joined
 * give them: mostly the cached bytes of runs of records, shared with later calls,
 * so nobody may write into them. After a change this takes a few milliseconds;
 * when many runs must be encoded anew (the first save after a load) it goes in
 * slices, giving the page's thread back between them.
 */
export async function saveArgumentPieces(data: AppData): Promise<Uint8Array[]> {
  const out: Uint8Array[] = [];
  const steps = argumentPieces(data, out);
  let sliceStart = performance.now();
  while (!steps.next().done) {
    if (performance.now() - sliceStart < SLICE_MS) continue;
    await nextTask();
    sliceStart = performance.now();
  }
  return out;
}
