/**
 * The kinds of native failure the pages act on. A failed call hands over only its
 * text, so each kind arrives in a fixed form, written down beside the native kinds
 * in src/base/error_kind.hpp: change both or neither.
 */
export const NATIVE_ERROR_TEXTS = {
  invalid_shortcut: "invalid_shortcut",
  shortcut_in_use: "shortcut_in_use",
  invalid_args_opening: "invalid args `",
  invalid_args_command: "` for command `",
  invalid_args_cause: "`: ",
} as const;

export type NativeErrorKind = "invalid_shortcut" | "shortcut_in_use" | "invalid_args" | "failed";

export function nativeErrorKind(reason: unknown): NativeErrorKind {
  const text = String(reason);
  if (text === NATIVE_ERROR_TEXTS.invalid_shortcut) return "invalid_shortcut";
  if (text === NATIVE_ERROR_TEXTS.shortcut_in_use) return "shortcut_in_use";
  if (text.startsWith(NATIVE_ERROR_TEXTS.invalid_args_opening)) return "invalid_args";
  return "failed";
}

/** The native side refused the argument `key` of `command` because it did not decode. */
export function argumentRefused(reason: unknown, command: string, key: string): boolean {
  const { invalid_args_opening, invalid_args_command, invalid_args_cause } = NATIVE_ERROR_TEXTS;
  return String(reason).startsWith(invalid_args_opening + key + invalid_args_command + command + invalid_args_cause);
}
