import { describe, expect, it } from "vitest";
import nativeHeader from "../../../src/base/error_kind.hpp?raw";
import { NATIVE_ERROR_TEXTS, argumentRefused, nativeErrorKind } from "./errors";

describe("native error kinds", () => {
  it("uses the texts the native side documents, all of them", () => {
    const block = nativeHeader.match(/namespace page_error \{([\s\S]*?)\}/);
    expect(block).not.toBeNull();
    const native = Object.fromEntries(
      [...block![1].matchAll(/std::string_view (\w+) = "((?:[^"\\]|\\.)*)";/g)].map(([, name, text]) => [name, text]),
    );
    expect(native).toEqual(NATIVE_ERROR_TEXTS);
  });

  it.each([
    ["shortcut_in_use", "shortcut_in_use"],
    ["invalid_shortcut", "invalid_shortcut"],
    ["invalid args `path` for command `export_backup`: a path may not contain a NUL character", "invalid_args"],
    // Only the whole code counts: a sentence that mentions one is another failure.
    ["Could not save a setting: shortcut_in_use", "failed"],
    ["shortcut_in_use ", "failed"],
    ["Could not read the file: No such file or directory (os error 2)", "failed"],
    [undefined, "failed"],
  ])("%j is %s", (reason, kind) => {
    expect(nativeErrorKind(reason)).toBe(kind);
  });

  it("tells a refused argument by its command and key", () => {
    const refused = "invalid args `initialData` for command `load_data`: invalid type: string \"x\", expected struct AppData";
    expect(argumentRefused(refused, "load_data", "initialData")).toBe(true);
    expect(argumentRefused(refused, "save_data", "data")).toBe(false);
    expect(argumentRefused("Could not open the Tickwell database: disk I/O error", "load_data", "initialData")).toBe(false);
  });
});
