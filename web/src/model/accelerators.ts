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

/** Super on Linux: the web view reports these codes with `metaKey` false, so the recorder tracks them itself. */
export const superCodes: readonly string[] = ["OSLeft", "OSRight"];

const arrows = new Map([
  ["ArrowUp", "Up"],
  ["ArrowDown", "Down"],
  ["ArrowLeft", "Left"],
  ["ArrowRight", "Right"],
]);

/** The key name of a physical key code. */
export function codeToKey(code: string): string | null {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  if (code === "Space") return "Space";
  return arrows.get(code) ?? null;
}

type KeyPress = Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/**
 * Why a press is not a hotkey: "modifier", no key name or no modifier; "shift",
 * Shift alone with a key that types; "keyboard", a key this keyboard does not produce.
 */
export type Refusal = "modifier" | "shift" | "keyboard";

/**
 * The key name of a press as the layout labels the key: letters and digits by what
 * the key types (AZERTY's A sits where QWERTY has Q), the other keys by their place.
 */
function keyName({ code, key }: Pick<KeyPress, "code" | "key">): { name: string } | { refusal: Refusal } {
  if (key === "Unidentified") return { refusal: "keyboard" };
  // The keypad's digits are keys of their own, which the recorder does not name.
  if (code.startsWith("Numpad")) return { refusal: "modifier" };
  if (/^[A-Za-z0-9]$/.test(key)) return { name: key.toUpperCase() };
  const byPlace = codeToKey(code);
  if (byPlace === null) return { refusal: "modifier" };
  // An F key whose keysym is something else (F13 to F24 on most keymaps) cannot be grabbed as that F key.
  if (/^F\d/.test(byPlace)) return key === byPlace ? { name: byPlace } : { refusal: "keyboard" };
  // A digit key that types a sign keeps its digit (AZERTY's "&" over "1"). A letter key
  // keeps its place only on a layout of another script, whose Latin letters sit there;
  // one that types a sign or another Latin letter (AZERTY's "," where QWERTY has M) has no name.
  if (code.startsWith("Key") && (/^[\x20-\x7e]$/.test(key) || /^\p{Script=Latin}$/u.test(key))) return { refusal: "modifier" };
  return { name: byPlace };
}

/** Keys that type a character: Shift alone with one of them would take that character from every program. */
const typesText = (name: string) => /^[A-Z0-9]$/.test(name) || name === "Space";

/** The accelerator of a key press, or why it is refused. Meta counts as CommandOrControl. */
export function eventToAccelerator(event: KeyPress): { accelerator: string } | { refusal: Refusal } {
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push("CommandOrControl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  const key = keyName(event);
  if ("refusal" in key) return key;
  if (parts.length === 0) return { refusal: "modifier" };
  if (parts.length === 1 && event.shiftKey && typesText(key.name)) return { refusal: "shift" };
  return { accelerator: [...parts, key.name].join("+") };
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
