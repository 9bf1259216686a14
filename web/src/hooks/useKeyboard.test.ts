import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { handleKey, useKeyboard, type KeyboardActions } from "./useKeyboard";

afterEach(() => {
  document.body.innerHTML = "";
});

function actions(dialogOpen = false) {
  const search = document.createElement("input");
  document.body.append(search);
  const a = {
    dialogOpen,
    search: { current: search },
    closeDialogs: vi.fn(),
    closeComposerAndMenus: vi.fn(),
    newTask: vi.fn(),
    newProject: vi.fn(),
  } satisfies KeyboardActions;
  return a;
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
    const a = actions(true);
    const e = press("K", field(), mods);
    expect(handleKey(e, a)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(a.search.current);
  });

  it("Escape closes only the dialogs when one is open, and blurs the field", () => {
    const a = actions(true);
    const input = field();
    const e = press("Escape", input);
    handleKey(e, a);
    expect(a.closeDialogs).toHaveBeenCalledOnce();
    expect(a.closeComposerAndMenus).not.toHaveBeenCalled();
    expect(document.activeElement).not.toBe(input);
    expect(e.defaultPrevented).toBe(false);
  });

  it("Escape without a dialog closes the composer and the menus", () => {
    const a = actions(false);
    handleKey(press("Escape", document.body), a);
    expect(a.closeComposerAndMenus).toHaveBeenCalledOnce();
  });

  it.each<[string, KeyboardEventInit, keyof KeyboardActions | "search"]>([
    ["n", {}, "newTask"],
    ["N", { shiftKey: true }, "newTask"],
    ["p", {}, "newProject"],
    ["/", {}, "search"],
  ])("%s on the page", (key, mods, what) => {
    const a = actions(false);
    const e = press(key, document.body, mods);
    expect(handleKey(e, a)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    if (what === "search") expect(document.activeElement).toBe(a.search.current);
    else expect(a[what]).toHaveBeenCalledOnce();
  });

  it.each<[string, boolean, boolean, KeyboardEventInit]>([
    ["n typed in a field", false, true, {}],
    ["n with a dialog open", true, false, {}],
    ["alt+n", false, false, { altKey: true }],
    ["ctrl+p", false, false, { ctrlKey: true, key: "p" }],
    ["x", false, false, { key: "x" }],
  ])("%s is left alone", (_, dialog, typing, mods) => {
    const a = actions(dialog);
    const e = press("n", typing ? field() : document.body, mods);
    if (mods.key) Object.defineProperty(e, "key", { value: mods.key });
    expect(handleKey(e, a)).toBe(false);
    expect(e.defaultPrevented).toBe(false);
    expect(a.newTask).not.toHaveBeenCalled();
    expect(a.newProject).not.toHaveBeenCalled();
  });
});

describe("keyboard layer under the notes' full-screen view", () => {
  it.each<[string, KeyboardEventInit]>([
    ["n", {}],
    ["p", {}],
    ["/", {}],
    ["k", { ctrlKey: true }],
  ])("%s does nothing to the page beneath", (key, mods) => {
    const a = actions();
    const { unmount } = renderHook(() => useKeyboard(true, { ...a, notesFullScreen: true }));
    const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
    window.dispatchEvent(e);
    unmount();
    expect(e.defaultPrevented).toBe(false);
    expect(a.newTask).not.toHaveBeenCalled();
    expect(a.newProject).not.toHaveBeenCalled();
    expect(document.activeElement).not.toBe(a.search.current);
  });

  it("lets Escape through", () => {
    const a = actions();
    const { unmount } = renderHook(() => useKeyboard(true, { ...a, notesFullScreen: true }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    unmount();
    expect(a.closeComposerAndMenus).toHaveBeenCalledOnce();
  });
});
