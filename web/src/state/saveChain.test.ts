import { describe, expect, it } from "vitest";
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

  it("reports a failure, does not resend it, goes on with the next, and clears on success", async () => {
    const bridge = heldBridge();
    let banner: string | null = null;
    const chain = createSaveChain(bridge.save, (m) => (banner = m));
    const a = ws("a"), b = ws("b");
    chain.enqueue(a);
    await flush();
    bridge.calls[0].reject("Could not save the workspace: database is locked");
    await flush();
    expect(banner).toBe("Changes are not saved: Could not save the workspace: database is locked");
    expect(bridge.calls).toHaveLength(1);

    chain.enqueue(b);
    await flush();
    expect(bridge.calls.map((x) => x.data)).toEqual([a, b]);
    expect(banner).not.toBeNull(); // stays up while the next save is out
    bridge.calls[1].resolve();
    await flush();
    expect(banner).toBeNull();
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
