import { describe, expect, it, vi } from "vitest";
import type { AppData } from "../model/types";
import { createSaveChain } from "./saveChain";

/** A save_data whose replies are given by hand. */
function heldBridge() {
  const calls: { data: AppData; resolve: () => void; reject: (e: unknown) => void }[] = [];
  let outstanding = 0;
  let most = 0;
  const save = (data: AppData) =>
    new Promise<void>((resolve, reject) => {
      outstanding++;
      most = Math.max(most, outstanding);
      const done = () => outstanding--;
      calls.push({
        data,
        resolve: () => (done(), resolve()),
        reject: (e) => (done(), reject(e)),
      });
    });
  return { save, calls, mostOutstanding: () => most };
}

const ws = (name: string): AppData => ({ projects: [{ id: name, name, description: "", color: "", createdAt: "" }], tasks: [], notes: [] });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("save chain", () => {
  it("sends one save at a time, in order, each with its own workspace", async () => {
    const bridge = heldBridge();
    const messages: (string | null)[] = [];
    const chain = createSaveChain(bridge.save, (m) => messages.push(m));
    const a = ws("a"), b = ws("b"), c = ws("c");
    chain.enqueue(a);
    chain.enqueue(b);
    chain.enqueue(c);
    await flush();
    expect(bridge.calls.map((x) => x.data)).toEqual([a]);
    bridge.calls[0].resolve();
    await flush();
    expect(bridge.calls.map((x) => x.data)).toEqual([a, b]);
    bridge.calls[1].resolve();
    await flush();
    bridge.calls[2].resolve();
    await flush();
    expect(bridge.calls.map((x) => x.data)).toEqual([a, b, c]);
    expect(bridge.calls[2].data).toBe(c);
    expect(bridge.mostOutstanding()).toBe(1);
    expect(messages).toEqual([null, null, null]);
  });

  it("a failure raises the banner and sends the latest workspace again after growing pauses until one lands", async () => {
    vi.useFakeTimers();
    try {
      const bridge = heldBridge();
      let banner: string | null = null;
      const chain = createSaveChain(bridge.save, (m) => (banner = m));
      const a = ws("a");
      chain.enqueue(a);
      await vi.advanceTimersByTimeAsync(0);
      const pauses: number[] = [];
      for (let attempt = 0; attempt < 7; attempt++) {
        bridge.calls.at(-1)!.reject("Could not start a database transaction: database is locked");
        await vi.advanceTimersByTimeAsync(0);
        expect(banner).toBe("Changes are not saved: Could not start a database transaction: database is locked. Tickwell keeps trying.");
        const before = bridge.calls.length;
        let waited = 0;
        while (bridge.calls.length === before) {
          await vi.advanceTimersByTimeAsync(500);
          waited += 500;
        }
        pauses.push(waited);
      }
      expect(pauses).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
      expect(bridge.calls.every((c) => c.data === a)).toBe(true);
      expect(bridge.mostOutstanding()).toBe(1);

      bridge.calls.at(-1)!.resolve();
      await vi.advanceTimersByTimeAsync(0);
      expect(banner).toBeNull();
      await vi.advanceTimersByTimeAsync(120000);
      expect(bridge.calls).toHaveLength(8);
    } finally {
      vi.useRealTimers();
    }
  });

  it("while failing, a new change goes out at once and the pauses go on growing; a success starts them afresh", async () => {
    vi.useFakeTimers();
    try {
      const bridge = heldBridge();
      const chain = createSaveChain(bridge.save, () => undefined);
      const a = ws("a"), b = ws("b"), c = ws("c");
      chain.enqueue(a);
      await vi.advanceTimersByTimeAsync(0);
      bridge.calls[0].reject("locked");
      await vi.advanceTimersByTimeAsync(500);
      chain.enqueue(b);
      await vi.advanceTimersByTimeAsync(0);
      expect(bridge.calls.map((x) => x.data)).toEqual([a, b]);
      bridge.calls[1].reject("locked");
      await vi.advanceTimersByTimeAsync(1999);
      expect(bridge.calls).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(bridge.calls.map((x) => x.data)).toEqual([a, b, b]);

      bridge.calls[2].resolve();
      await vi.advanceTimersByTimeAsync(0);
      chain.enqueue(c);
      await vi.advanceTimersByTimeAsync(0);
      bridge.calls[3].reject("locked");
      await vi.advanceTimersByTimeAsync(1000);
      expect(bridge.calls.map((x) => x.data)).toEqual([a, b, b, c, c]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("settle waits for every save still to go, sends a failed workspace once more at once, and tells whether it is stored", async () => {
    const bridge = heldBridge();
    const chain = createSaveChain(bridge.save, () => undefined);
    const a = ws("a"), b = ws("b");
    expect(await chain.settle()).toBe(true);

    chain.enqueue(a);
    let settled: boolean | null = null;
    void chain.settle().then((v) => (settled = v));
    await flush();
    chain.enqueue(b); // queued while settling: waited for too
    bridge.calls[0].resolve();
    await flush();
    expect(settled).toBeNull();
    bridge.calls[1].reject("locked");
    await flush();
    expect(settled).toBe(false);

    // The retry is not waited for: settle sends the latest again itself.
    void chain.settle().then((v) => (settled = v));
    await flush();
    expect(bridge.calls.map((x) => x.data)).toEqual([a, b, b]);
    bridge.calls[2].resolve();
    await flush();
    expect(settled).toBe(true);
  });

  it("a save queued behind a failing one still waits for it to settle", async () => {
    const bridge = heldBridge();
    const chain = createSaveChain(bridge.save, () => undefined);
    chain.enqueue(ws("a"));
    chain.enqueue(ws("b"));
    await flush();
    expect(bridge.calls).toHaveLength(1);
    bridge.calls[0].reject("no");
    await flush();
    expect(bridge.calls).toHaveLength(2);
    expect(bridge.mostOutstanding()).toBe(1);
  });
});
