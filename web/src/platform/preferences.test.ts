import { afterEach, describe, expect, it } from "vitest";
import { SORT_KEY, VIEW_KEY, readSortPreference, readViewPreference, storeViewPreference } from "./preferences";

function at(query: string) {
  window.history.replaceState(null, "", `/${query}`);
}
afterEach(() => {
  localStorage.clear();
  at("");
});

describe("sort preference", () => {
  it.each([
    [null, "due"],
    ["due", "due"],
    ["priority", "priority"],
    ["created", "created"],
    ["manual", "manual"],
    ["Manual", "due"],
    ["toString", "due"],
    ["", "due"],
  ])("stored %s reads as %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(SORT_KEY, stored);
    expect(readSortPreference()).toBe(expected);
  });
});

describe("view preference", () => {
  it.each([
    ["", null, "list"],
    ["", "board", "board"],
    ["", "grid", "list"],
    ["?view=board", null, "board"],
    ["?view=board", "list", "board"],
    ["?view=list", "board", "list"],
    ["?view=table", "board", "board"],
    ["?view=", "board", "board"],
  ])("query %s with stored %s reads as %s", (query, stored, expected) => {
    at(query);
    if (stored !== null) localStorage.setItem(VIEW_KEY, stored);
    expect(readViewPreference()).toBe(expected);
  });

  it("never stores the query's view", () => {
    at("?view=board");
    readViewPreference();
    expect(localStorage.getItem(VIEW_KEY)).toBeNull();
    storeViewPreference("list");
    expect(localStorage.getItem(VIEW_KEY)).toBe("list");
  });
});
