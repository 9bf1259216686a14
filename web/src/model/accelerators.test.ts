import { describe, expect, it } from "vitest";
import { codeToKey, eventToAccelerator, formatAccelerator } from "./accelerators";

describe("codeToKey", () => {
  it.each([
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit0", "0"],
    ["Digit9", "9"],
    ["F1", "F1"],
    ["F9", "F9"],
    ["F10", "F10"],
    ["F19", "F19"],
    ["F24", "F24"],
    ["F0", null],
    ["F00", null],
    ["F01", null],
    ["F25", null],
    ["F99", null],
    ["F123", null],
    ["Space", "Space"],
    ["ArrowUp", "Up"],
    ["ArrowDown", "Down"],
    ["ArrowLeft", "Left"],
    ["ArrowRight", "Right"],
    ["Enter", null],
    ["Keya", null],
    ["KeyAB", null],
    ["Digit10", null],
    ["Numpad1", null],
    ["ShiftLeft", null],
    ["constructor", null],
    ["", null],
  ])("%j gives %j", (code, key) => {
    expect(codeToKey(code)).toBe(key);
  });
});

describe("eventToAccelerator", () => {
  type Mods = Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>>;
  /** A press of the key at `code` that types `key`, as the web view reports it. */
  const press = (code: string, key: string, mods: Mods = {}) => ({
    code,
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  const ctrlShift = { ctrlKey: true, shiftKey: true };
  it.each([
    // Modifiers, in their fixed order; Meta (Super, once the recorder knows it is held) is CommandOrControl.
    [press("KeyK", "K", ctrlShift), "CommandOrControl+Shift+K"],
    [press("KeyK", "K", { metaKey: true, shiftKey: true }), "CommandOrControl+Shift+K"],
    [press("KeyJ", "j", { metaKey: true }), "CommandOrControl+J"],
    [press("Space", " ", { ctrlKey: true, altKey: true }), "CommandOrControl+Alt+Space"],
    [press("KeyJ", "J", { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), "CommandOrControl+Alt+Shift+J"],
    [press("KeyJ", "j", { altKey: true }), "Alt+J"],
    // Shift alone only with a key that types nothing.
    [press("F5", "F5", { shiftKey: true }), "Shift+F5"],
    [press("ArrowUp", "ArrowUp", { shiftKey: true }), "Shift+Up"],
    [press("KeyJ", "J", { shiftKey: true }), { refusal: "shift" }],
    [press("Digit4", "$", { shiftKey: true }), { refusal: "shift" }],
    [press("Space", " ", { shiftKey: true }), { refusal: "shift" }],
    // No modifier, or no key name.
    [press("KeyK", "k"), { refusal: "modifier" }],
    [press("F5", "F5"), { refusal: "modifier" }],
    [press("Enter", "Enter", { ctrlKey: true }), { refusal: "modifier" }],
    [press("Numpad1", "1", { ctrlKey: true }), { refusal: "modifier" }],
    [press("Slash", "/", { ctrlKey: true }), { refusal: "modifier" }],
    // Letters and digits as the layout labels them: AZERTY, QWERTZ, a Cyrillic layout.
    [press("KeyQ", "A", ctrlShift), "CommandOrControl+Shift+A"],
    [press("KeyQ", "a", { ctrlKey: true }), "CommandOrControl+A"],
    [press("Semicolon", "M", ctrlShift), "CommandOrControl+Shift+M"],
    [press("KeyM", "?", ctrlShift), { refusal: "modifier" }],
    [press("Digit1", "&", { ctrlKey: true }), "CommandOrControl+1"],
    [press("Digit1", "1", ctrlShift), "CommandOrControl+Shift+1"],
    [press("KeyY", "Z", ctrlShift), "CommandOrControl+Shift+Z"],
    [press("KeyQ", "Й", ctrlShift), "CommandOrControl+Shift+Q"],
    [press("KeyQ", "é", { ctrlKey: true }), { refusal: "modifier" }],
    // Keys this keyboard does not produce: a keycode without a keysym, an F key whose keysym is another.
    [press("F19", "Unidentified", { ctrlKey: true }), { refusal: "keyboard" }],
    [press("", "Unidentified", { ctrlKey: true }), { refusal: "keyboard" }],
    [press("F20", "AudioVolumeMute", { ctrlKey: true }), { refusal: "keyboard" }],
    [press("F13", "F13", { ctrlKey: true }), "CommandOrControl+F13"],
    [press("F24", "F24", { altKey: true }), "Alt+F24"],
  ])("%j gives %j", (event, expected) => {
    expect(eventToAccelerator(event)).toEqual(typeof expected === "string" ? { accelerator: expected } : expected);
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
