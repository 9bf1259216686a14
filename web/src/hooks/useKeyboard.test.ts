import { afterEach, describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { handleKey, useKeyboard, type KeyboardState } from "./useKeyboard";
import { nothingOpen, type Overlay } from "../state/overlay";

afterEach(() => {
  document.body.innerHTML = "";
});

const withDialog: Overlay = { composer: true, open: { kind: "settings" }, question: null };
const withQuestion: Overlay = { composer: false, open: null, question: { kind: "clear-completed", ids: [] } };
const withMenu: Overlay = { composer: true, open: { kind: "project-menu" }, question: null };

/** The state the rules read, over `overlay`; `state.overlay` follows what the rules set. */
function keyboard(overlay: Overlay = withMenu, notesFullScreen = false) {
  const search = document.createElement("input");
  document.body.append(search);
  const state: KeyboardState & { steps: number } = {
    overlay,
    notesFullScreen,
    search: { current: search },
    steps: 0,
    setOverlay(step) {
      state.steps++;
      state.overlay = step(state.overlay);
    },
  };
  return state;
}

function press(key: string, target: HTMLElement, mods: KeyboardEventInit = {}) {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  Object.defineProperty(e, "target", { value: target });
  return e;
}

const field = () => {
  const input = document.createElement("textarea");
  document.body.append(input);
  input.focus();
  return input;
};

describe("keyboard layer", () => {
  it.each([
    ["ctrl", { ctrlKey: true }],
    ["meta", { metaKey: true }],
    ["ctrl+shift", { ctrlKey: true, shiftKey: true }],
  ])("%s+K focuses the search even while typing in a dialog", (_, mods) => {
    const k = keyboard(withDialog);
    const e = press("K", field(), mods);
    expect(handleKey(e, k)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(k.search.current);
    expect(k.overlay).toBe(withDialog);
  });

  it.each([
    ["a dialog", withDialog, { ...withDialog, open: null }],
    ["a question", withQuestion, nothingOpen],
  ])("Escape closes only %s when one is open, and blurs the field", (_, overlay, after) => {
    const k = keyboard(overlay);
    const input = field();
    const e = press("Escape", input);
    expect(handleKey(e, k)).toBe(true);
    expect(k.overlay).toEqual(after);
    expect(document.activeElement).not.toBe(input);
    expect(e.defaultPrevented).toBe(false);
  });

  it("Escape without a dialog closes the composer and the menus", () => {
    const k = keyboard({ composer: true, open: { kind: "sort-menu" }, question: null });
    handleKey(press("Escape", document.body), k);
    expect(k.overlay).toEqual(nothingOpen);
  });

  it.each<[string, KeyboardEventInit, Overlay | "search"]>([
    ["n", {}, { composer: true, open: null, question: null }],
    ["N", { shiftKey: true }, { composer: true, open: null, question: null }],
    ["p", {}, { composer: true, open: { kind: "project", project: null, pendingTask: null }, question: null }],
    ["/", {}, "search"],
  ])("%s on the page", (key, mods, what) => {
    const k = keyboard(withMenu);
    const e = press(key, document.body, mods);
    expect(handleKey(e, k)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    if (what === "search") expect(document.activeElement).toBe(k.search.current);
    else expect(k.overlay).toEqual(what);
  });

  it.each<[string, Overlay, boolean, KeyboardEventInit]>([
    ["n typed in a field", withMenu, true, {}],
    ["n with a dialog open", withDialog, false, {}],
    ["n with a question asked", withQuestion, false, {}],
    ["alt+n", withMenu, false, { altKey: true }],
    ["ctrl+p", withMenu, false, { ctrlKey: true, key: "p" }],
    ["x", withMenu, false, { key: "x" }],
  ])("%s is left alone", (_, overlay, typing, mods) => {
    const k = keyboard(overlay);
    const e = press("n", typing ? field() : document.body, mods);
    if (mods.key) Object.defineProperty(e, "key", { value: mods.key });
    expect(handleKey(e, k)).toBe(false);
    expect(e.defaultPrevented).toBe(false);
    expect(k.steps).toBe(0);
  });
});

describe("keyboard layer under the notes' full-screen view", () => {
  it.each<[string, KeyboardEventInit]>([
    ["n", {}],
    ["p", {}],
    ["/", {}],
    ["k", { ctrlKey: true }],
  ])("%s does nothing to the page beneath", (key, mods) => {
    const k = keyboard(withMenu, true);
    const { unmount } = renderHook(() => useKeyboard(true, k));
    const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
    window.dispatchEvent(e);
    unmount();
    expect(e.defaultPrevented).toBe(false);
    expect(k.steps).toBe(0);
    expect(document.activeElement).not.toBe(k.search.current);
  });

  it("lets Escape through", () => {
    const k = keyboard(withMenu, true);
    const { unmount } = renderHook(() => useKeyboard(true, k));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    unmount();
    expect(k.overlay).toEqual(nothingOpen);
  });
});
