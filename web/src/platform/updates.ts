// Update service: the quiet daily check behind the sidebar's dot, "Check now", and the
// in-app download, install and restart through the shell's updater.
import { isMac } from "./platform";
import { readStored, writeStored } from "./storage";
import { appBundleType, appVersion, restartApp, updaterCheck, updaterDownloadAndInstall, type UpdateMetadata } from "./plugins";
import { downloadPageUrl, versionFeedUrl } from "./site";

export const AUTO_CHECK_KEY = "tickwell-autocheck-v1";
export const AUTO_CHECK_CACHE_KEY = "tickwell-autocheck-cache-v1";
const CACHE_WINDOW_MS = 86_400_000;

export interface AutoCheckCache {
  ts: number;
  latest: string;
}

export interface UpdateCheckResult {
  current: string;
  latest: string;
  url: string;
  notes?: string;
  updateAvailable: boolean;
  canInstallInApp: boolean;
}

/** The update the shell's updater found at the last check; `installUpdate` installs it. */
let pendingUpdate: UpdateMetadata | null = null;

/** The number a version part begins with (optional blanks and sign, then digits); 0 when none. */
function leadingNumber(part: string): number {
  const n = parseInt(part, 10);
  return Number.isNaN(n) ? 0 : n;
}

/** 1 when `a` is the newer version, -1 when `b` is, 0 when they are equal. */
export function compareVersions(a: string, b: string): number {
  const left = a.split(".").map(leadingNumber);
  const right = b.split(".").map(leadingNumber);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

export function isAutoCheckOn(): boolean {
  return readStored(AUTO_CHECK_KEY) !== "off";
}

export function setAutoCheck(on: boolean): void {
  writeStored(AUTO_CHECK_KEY, on ? "on" : "off");
}

/** The feed's `version` as text; a missing, null, zero or empty value is "". */
function feedVersion(feed: { version?: unknown }): string {
  return feed.version ? String(feed.version) : "";
}

async function readFeed(): Promise<Response> {
  return fetch(versionFeedUrl, { method: "GET", cache: "no-store" });
}

/** True when a newer version is known, from a day-old cache or the version feed. Never fails. */
export async function autoCheckForUpdate(): Promise<boolean> {
  if (!isAutoCheckOn()) return false;
  try {
    const current = await appVersion();
    try {
      const stored = readStored(AUTO_CHECK_CACHE_KEY);
      const cache = stored === null ? null : (JSON.parse(stored) as AutoCheckCache | null);
      if (cache && Date.now() - cache.ts < CACHE_WINDOW_MS) return compareVersions(cache.latest, current) === 1;
    } catch {
      // an unreadable cache only means asking the feed
    }
    const response = await readFeed();
    if (!response.ok) return false;
    const latest = feedVersion(await response.json());
    if (latest === "") return false;
    const record: AutoCheckCache = { ts: Date.now(), latest };
    writeStored(AUTO_CHECK_CACHE_KEY, JSON.stringify(record));
    return compareVersions(latest, current) === 1;
  } catch {
    return false;
  }
}

/**
 * True when a package installed the program where it cannot replace itself: its updates
 * then come from the package. A failed question counts as false.
 */
export async function installedFromPackage(): Promise<boolean> {
  try {
    return (await appBundleType()) !== null;
  } catch {
    return false;
  }
}

/** What the version feed offers; the update is then always installed by hand. */
export async function checkVersionFeed(): Promise<UpdateCheckResult> {
  const current = await appVersion();
  const response = await readFeed();
  if (!response.ok) throw new Error(`version check failed (${response.status})`);
  const feed = (await response.json()) as { version?: unknown; url?: unknown; notes?: unknown };
  const latest = feedVersion(feed);
  const result: UpdateCheckResult = {
    current,
    latest,
    url: typeof feed.url === "string" && feed.url !== "" ? feed.url : downloadPageUrl,
    updateAvailable: latest !== "" && compareVersions(latest, current) === 1,
    canInstallInApp: false,
  };
  // Shown as plain text: anything but text is left out.
  if (typeof feed.notes === "string") result.notes = feed.notes;
  return result;
}

/** "Check now": the shell's updater first, the version feed when it fails (and alone on a Mac). */
export async function checkForUpdate(mac: boolean = isMac): Promise<UpdateCheckResult> {
  pendingUpdate = null;
  if (mac) return checkVersionFeed();
  let result: UpdateCheckResult;
  try {
    const update = await updaterCheck();
    const current = await appVersion();
    if (update) {
      // Installed by a package, the program is not replaced in place: the offer is only news.
      const inApp = !(await installedFromPackage());
      if (inApp) pendingUpdate = update;
      result = { current, latest: update.version, url: downloadPageUrl, updateAvailable: true, canInstallInApp: inApp };
      if (update.body) result.notes = update.body;
    } else {
      result = { current, latest: current, url: downloadPageUrl, updateAvailable: false, canInstallInApp: false };
    }
  } catch {
    return checkVersionFeed();
  }
  return result;
}

/**
 * Downloads and installs the update found by the last check, then restarts.
 * `onProgress` gets a fraction from 0 to 1, or -1 while the size is unknown.
 */
export async function installUpdate(onProgress: (progress: number) => void): Promise<void> {
  const update = pendingUpdate;
  if (!update) throw new Error("no_pending_update");
  let downloaded = 0;
  let total = 0;
  await updaterDownloadAndInstall(update.rid, (message) => {
    switch (message.event) {
      case "Started":
        total = message.data.contentLength ?? 0;
        onProgress(total > 0 ? 0 : -1);
        break;
      case "Progress":
        downloaded += message.data.chunkLength;
        onProgress(total > 0 ? Math.min(downloaded / total, 1) : -1);
        break;
      case "Finished":
        onProgress(1);
        break;
    }
  });
  await restartApp();
}
