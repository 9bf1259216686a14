import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import { StorageScreen } from "./components/layout/StorageScreen";
import { THEME_KEY, applyTheme, readTheme } from "./theme/theme";
import html from "../index.html?raw";

// The app mounted here stays mounted after the file's tests: its idle pass over the
// notes faces would run after the test environment is gone.
vi.mock("./notes/fontsAhead", () => ({ layOutNotesFacesAhead: () => () => undefined }));

it("takes over the loading screen of index.html, in the theme chosen before it", async () => {
  localStorage.setItem("tickwell-theme-v1", "dark");
  const root = document.createElement("div");
  root.id = "root";
  root.innerHTML = new DOMParser().parseFromString(html, "text/html").getElementById("root")!.innerHTML;
  document.body.append(root);
  // A fresh render would add a loading screen of its own before the workspace replaces it.
  const added: string[] = [];
  new MutationObserver((records) => {
    for (const record of records) record.addedNodes.forEach((node) => added.push((node as Element).className));
  }).observe(root, { childList: true });
  const complaints: string[] = [];
  const logged = vi.spyOn(console, "error").mockImplementation((...args) => complaints.push(args.join(" ")));
  const reported = (event: ErrorEvent) => complaints.push(String(event.error ?? event.message));
  window.addEventListener("error", reported);
  try {
    await act(async () => {
      await import("./main");
    });
  } finally {
    logged.mockRestore();
    window.removeEventListener("error", reported);
  }
  expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  expect(added).not.toContain("storage-screen");
  expect(complaints.filter((text) => /hydrat/i.test(text))).toEqual([]);
}, 30_000); // the first import transforms the whole app, which is slow on a busy machine

describe("index.html", () => {
  const page = new DOMParser().parseFromString(html, "text/html");

  it("holds the loading screen exactly as the pages first render it", () => {
    const drawn = renderToStaticMarkup(<StorageScreen message="" onRetry={() => {}} />);
    expect(page.getElementById("root")!.innerHTML).toBe(drawn);
  });

  // The inline script must pick the theme initTheme picks, or the first frames flash.
  const inlineTheme = page.querySelector("head script:not([src])")!.textContent!;
  afterEach(() => {
    localStorage.clear();
    window.history.replaceState(null, "", "/");
    delete (window as { matchMedia?: unknown }).matchMedia;
    document.documentElement.removeAttribute("data-theme");
  });
  it.each([
    ["", null, false, "light"],
    ["", null, true, "dark"],
    ["", "dark", false, "dark"],
    ["", "light", true, "light"],
    ["", "system", true, "dark"],
    ["", "Dark", false, "light"],
    ["?theme=dark", "light", false, "dark"],
    ["?theme=light", "dark", true, "light"],
    ["?theme=system", "dark", false, "dark"],
    ["?theme=blue", null, true, "dark"],
  ])("query %j, stored %j, system dark %j: %s", (query, stored, systemDark, expected) => {
    window.history.replaceState(null, "", "/" + query);
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    window.matchMedia = (() => ({ matches: systemDark })) as unknown as typeof window.matchMedia;
    new Function(inlineTheme)();
    const fromScript = document.documentElement.getAttribute("data-theme");
    document.documentElement.removeAttribute("data-theme");
    applyTheme(readTheme());
    expect([fromScript, document.documentElement.getAttribute("data-theme")]).toEqual([expected, expected]);
  });
});
