// The argument of `save_data` as UTF-8 JSON bytes, equal to the encoding of
// JSON.stringify({ data }), built from cached pieces instead of anew.
//
// The pages never change a record in place (every edit builds a new object), so
// a record object always stands for the same text. Each list is cut into runs of
// records; a run ends after a record whose id picks it as a boundary, so adding,
// removing or moving one record changes only the runs around it, and the encoded
// bytes of every other run are reused as they are. Per save that leaves a walk
// over the records comparing identities, the new runs' encoding, and one copy of
// the bytes.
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

function itemText(value: unknown): string {
  // As inside an array: what JSON.stringify leaves out is written as null.
  return JSON.stringify(value) ?? "null";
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
  const bytes = encoder.encode(records.map(itemText).join(","));
  // In development a record changed in place after this point throws instead
  // of being saved with its old text.
  if (import.meta.env.DEV) for (const r of records) if (r !== null && typeof r === "object") Object.freeze(r);
  if (cacheable) runs.set(first, { records, bytes });
  return bytes;
}

const COMMA = encoder.encode(",");

// A fresh buffer of several megabytes per save costs more than filling it
// (the engine's allocation and the collections it sets off), so saves up to
// this size reuse one. The bytes are read by the save that asks for them, and
// the next save starts only after that one has been answered (one outstanding
// at a time), so nothing still reads the buffer when it is written again.
// Larger workspaces get a fresh buffer each time rather than keep one that big.
const REUSE_UP_TO = 16 << 20;
let reused = new Uint8Array(0);

function outputBuffer(size: number): Uint8Array {
  if (size > REUSE_UP_TO) return new Uint8Array(size);
  if (reused.length < size) reused = new Uint8Array(Math.min(REUSE_UP_TO, Math.ceil(size * 1.25)));
  return reused.subarray(0, size);
}

function pushList(out: Uint8Array[], list: readonly unknown[]) {
  out.push(encoder.encode("["));
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    if (i + 1 === list.length || endsRun(list[i]) || i + 1 - start >= MAX_RUN) {
      if (start > 0) out.push(COMMA);
      out.push(runBytes(list, start, i + 1));
      start = i + 1;
    }
  }
  out.push(encoder.encode("]"));
}

/**
 * The UTF-8 bytes of JSON.stringify({ data }), valid until the next call: a
 * workspace of up to 16 MiB is written into the same buffer every time.
 */
export function saveArgumentJson(data: AppData): Uint8Array {
  const pieces: Uint8Array[] = [encoder.encode('{"data":{')];
  let first = true;
  for (const [key, value] of Object.entries(data)) {
    const head = (first ? "" : ",") + JSON.stringify(key) + ":";
    if (Array.isArray(value)) {
      pieces.push(encoder.encode(head));
      pushList(pieces, value);
    } else {
      const text = JSON.stringify(value);
      if (text === undefined) continue;
      pieces.push(encoder.encode(head + text));
    }
    first = false;
  }
  pieces.push(encoder.encode("}}"));
  let size = 0;
  for (const p of pieces) size += p.length;
  const bytes = outputBuffer(size);
  let at = 0;
  for (const p of pieces) {
    bytes.set(p, at);
    at += p.length;
  }
  return bytes;
}
