import { describe, expect, it } from "vitest";
import { codeToKey, eventToAccelerator, formatAccelerator } from "./accelerators";

describe("codeToKey", () => {
  it.each([
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["Digit9", "9"],
    ["F1", "F1"],
    ["F24", "F24"],
    ["Space", "Space"],
    ["ArrowUp", "Up"],
    ["ArrowDown", "Down"],
    ["ArrowLeft", "Left"],
    ["ArrowRight", "Right"],
    ["Enter", null],
    ["Keya", null],
    ["KeyAB", null],
    ["Digit10", null],
    ["F123", null],
    ["Numpad1", null],
    ["ShiftLeft", null],
    ["constructor", null],
    ["", null],
  ])("%j gives %j", (code, key) => {
    expect(codeToKey(code)).toBe(key);
  });
});

describe("eventToAccelerator", () => {
  const press = (code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    code,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    [press("KeyK", { ctrlKey: true, shiftKey: true }), "CommandOrControl+Shift+K"],
    [press("KeyK", { metaKey: true, shiftKey: true }), "CommandOrControl+Shift+K"],
    [press("Space", { ctrlKey: true, altKey: true }), "CommandOrControl+Alt+Space"],
    [press("F5", { shiftKey: true }), "Shift+F5"],
    [press("KeyJ", { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), "CommandOrControl+Alt+Shift+J"],
    [press("KeyK"), null],
    [press("Enter", { ctrlKey: true }), null],
    [press("ShiftLeft", { shiftKey: true, ctrlKey: true }), null],
  ])("%j gives %j", (event, accelerator) => {
    expect(eventToAccelerator(event)).toBe(accelerator);
  });
});

describe("formatAccelerator", () => {
  it.each([
    ["CommandOrControl+Shift+K", "Ctrl+Shift+K", "⌘⇧K"],
    ["CommandOrControl+Alt+Space", "Ctrl+Alt+Space", "⌘⌥Space"],
    ["Shift+F5", "Shift+F5", "⇧F5"],
    ["Super+toString", "Super+toString", "SupertoString"],
  ])("%j reads %j, on a Mac %j", (accelerator, label, macLabel) => {
    expect(formatAccelerator(accelerator, false)).toBe(label);
    expect(formatAccelerator(accelerator, true)).toBe(macLabel);
  });
});
