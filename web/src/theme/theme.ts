import { readStored, writeStored } from "../platform/storage";

export type ThemePreference = "system" | "light" | "dark";
export type AppliedTheme = "light" | "dark";

export const THEME_KEY = "tickwell-theme-v1";
const DARK_QUERY = "(prefers-color-scheme: dark)";

function queryTheme(): string | null {
  try {
    return new URLSearchParams(window.location.search).get("theme");
  } catch {
    return null;
  }
}

/** The address's `theme` ("light"/"dark" only) wins over the stored preference. */
export function readTheme(): ThemePreference {
  const fromQuery = queryTheme();
  if (fromQuery === "light" || fromQuery === "dark") return fromQuery;
  const stored = readStored(THEME_KEY);
  if (stored === "light" || stored === "dark" || stored === "system") return stored;
  return "system";
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function systemPrefersDark(): boolean {
  return darkQuery()?.matches ?? false;
}

export function resolveTheme(preference: ThemePreference): AppliedTheme {
  if (preference === "system") return systemPrefersDark() ? "dark" : "light";
  return preference;
}

export function applyTheme(preference: ThemePreference): void {
  document.documentElement.setAttribute("data-theme", resolveTheme(preference));
}

export function setTheme(preference: ThemePreference): void {
  writeStored(THEME_KEY, preference);
  applyTheme(preference);
}

/** Runs once before the first render, so the first frame is already in the right theme. */
export function initTheme(): void {
  applyTheme(readTheme());
  const query = darkQuery();
  if (!query) return;
  const follow = () => {
    if (readTheme() === "system") applyTheme("system");
  };
  if (typeof query.addEventListener === "function") query.addEventListener("change", follow);
  else query.addListener?.(follow);
}
