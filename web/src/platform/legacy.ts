import type { AppData } from "../model/types";
import { readStored, removeStored, writeStored } from "./storage";

/** Where older versions of the pages kept the whole workspace. */
export const LEGACY_KEY = "tickwell-data-v1";
/** Where a legacy copy that the native side refused is kept, so it is never sent again nor lost. */
export const REFUSED_LEGACY_KEY = "tickwell-data-refused-v1";

export function isWorkspaceShape(value: unknown): value is AppData {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return Array.isArray(v.projects) && Array.isArray(v.tasks);
}

export interface LegacyCopy {
  text: string;
  workspace: AppData;
}

export function readLegacyCopy(): LegacyCopy | null {
  const text = readStored(LEGACY_KEY);
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return isWorkspaceShape(parsed) ? { text, workspace: parsed } : null;
  } catch {
    return null;
  }
}

export function readLegacyWorkspace(): AppData | null {
  return readLegacyCopy()?.workspace ?? null;
}

export function clearLegacyWorkspace(): void {
  removeStored(LEGACY_KEY);
}

/**
 * Moves a refused legacy copy out of the hand-over key. The text is only removed
 * from there once it is safely kept under the other key.
 */
export function setAsideLegacyWorkspace(text: string): void {
  if (writeStored(REFUSED_LEGACY_KEY, text)) removeStored(LEGACY_KEY);
}
