import { afterEach, describe, expect, it } from "vitest";
import { act } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import { StorageScreen } from "./components/layout/StorageScreen";
import { THEME_KEY, applyTheme, readTheme } from "./theme/theme";
import html from "../index.html?raw";

it("applies the theme before the first frame is drawn", async () => {
  localStorage.setItem("tickwell-theme-v1", "dark");
  const root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
  let themeAtFirstContent: string | null | undefined;
  new MutationObserver((_, observer) => {
    themeAtFirstContent = document.documentElement.getAttribute("data-theme");
    observer.disconnect();
  }).observe(root, { childList: true });

  await act(async () => {
    await import("./main");
  });
  expect(root.childElementCount).toBeGreaterThan(0);
  expect(themeAtFirstContent).toBe("dark");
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
