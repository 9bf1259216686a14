import { afterEach, describe, expect, it } from "vitest";
import { LEGACY_KEY, readLegacyWorkspace } from "./legacy";

afterEach(() => localStorage.clear());

describe("readLegacyWorkspace", () => {
  it.each([
    ['{"projects":[],"tasks":[]}', true],
    ['{"projects":[{"id":"p"}],"tasks":[],"extra":1}', true],
    ["", false],
    ["not json", false],
    ["null", false],
    ['[[],[]]', false],
    ['{"projects":{},"tasks":[]}', false],
    ['{"projects":[]}', false],
  ])("%s accepted: %s", (text, accepted) => {
    localStorage.setItem(LEGACY_KEY, text);
    expect(readLegacyWorkspace() !== null).toBe(accepted);
  });
});
