// Key presses to the shell's accelerator text ("CommandOrControl+Shift+K") and back to a label.
export const defaultAccelerator = "CommandOrControl+Shift+K";

export const modifierCodes: readonly string[] = [
  "ControlLeft",
  "ControlRight",
  "ShiftLeft",
  "ShiftRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
];

const arrows = new Map([
  ["ArrowUp", "Up"],
  ["ArrowDown", "Down"],
  ["ArrowLeft", "Left"],
  ["ArrowRight", "Right"],
]);

/** The key name of a physical key code, so letters do not depend on the keyboard layout. */
export function codeToKey(code: string): string | null {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  if (code === "Space") return "Space";
  return arrows.get(code) ?? null;
}

type KeyPress = Pick<KeyboardEvent, "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** The accelerator of a key press; none without a named key or without a modifier. */
export function eventToAccelerator(event: KeyPress): string | null {
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push("CommandOrControl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  const key = codeToKey(event.code);
  if (key === null || parts.length === 0) return null;
  return [...parts, key].join("+");
}

const macSymbols = new Map([
  ["CommandOrControl", "⌘"],
  ["Shift", "⇧"],
  ["Alt", "⌥"],
]);
const labels = new Map([
  ["CommandOrControl", "Ctrl"],
  ["Shift", "Shift"],
  ["Alt", "Alt"],
]);

/** The label of an accelerator: ⌘⇧K on a Mac, Ctrl+Shift+K elsewhere. */
export function formatAccelerator(accelerator: string, mac: boolean): string {
  const names = mac ? macSymbols : labels;
  const parts = accelerator.split("+").map((part) => names.get(part) ?? part);
  return parts.join(mac ? "" : "+");
}
