import { afterEach, describe, expect, it } from "vitest";
import { THEME_KEY, initTheme, readTheme, resolveTheme, setTheme } from "./theme";

// jsdom has no media queries; this stands in for the web view's, with a switch for the system setting.
function installSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
  return (nowDark: boolean) => {
    dark = nowDark;
    listeners.forEach((fn) => fn());
  };
}

const applied = () => document.documentElement.getAttribute("data-theme");

afterEach(() => {
  localStorage.clear();
  window.history.replaceState(null, "", "/");
  delete (window as { matchMedia?: unknown }).matchMedia;
  document.documentElement.removeAttribute("data-theme");
});

describe("readTheme", () => {
  it.each([
    ["", null, "system"],
    ["", "dark", "dark"],
    ["", "light", "light"],
    ["", "system", "system"],
    ["", "Dark", "system"],
    ["?theme=dark", "light", "dark"],
    ["?theme=light", "dark", "light"],
    ["?theme=system", "dark", "dark"], // "system" in the address is ignored
    ["?theme=blue", null, "system"],
  ])("address %s with stored %s reads %s", (query, stored, expected) => {
    window.history.replaceState(null, "", `/${query}`);
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(readTheme()).toBe(expected);
  });
});

describe("resolving and applying", () => {
  it.each([
    [false, "system", "light"],
    [true, "system", "dark"],
    [true, "light", "light"],
    [false, "dark", "dark"],
  ] as const)("system dark %s: %s resolves to %s", (dark, preference, expected) => {
    installSystemScheme(dark);
    expect(resolveTheme(preference)).toBe(expected);
  });

  it("without media queries, system is light and nothing is followed", () => {
    initTheme();
    expect(applied()).toBe("light");
  });

  it("follows the system live only while the preference is system", () => {
    const switchSystem = installSystemScheme(false);
    initTheme();
    expect(applied()).toBe("light");
    switchSystem(true);
    expect(applied()).toBe("dark");

    setTheme("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(applied()).toBe("light");
    switchSystem(false);
    switchSystem(true);
    expect(applied()).toBe("light");
  });

  it("ignores system changes while the address names a theme, and setTheme still applies at once", () => {
    window.history.replaceState(null, "", "/?theme=dark");
    const switchSystem = installSystemScheme(false);
    initTheme();
    expect(applied()).toBe("dark");
    setTheme("light");
    expect(applied()).toBe("light");
    expect(readTheme()).toBe("dark"); // what a reload would show
    switchSystem(true);
    expect(applied()).toBe("light");
  });

  it("applies the theme even when storage refuses the write", () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error("quota");
    };
    try {
      setTheme("dark");
      expect(applied()).toBe("dark");
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});
