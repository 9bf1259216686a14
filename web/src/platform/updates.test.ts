import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeChannel, installFakeShell, removeFakeShell, type FakeShell } from "../testing/fakeShell";
import { downloadPageUrl, versionFeedUrl } from "./site";
import {
  AUTO_CHECK_CACHE_KEY,
  AUTO_CHECK_KEY,
  autoCheckForUpdate,
  checkForUpdate,
  checkVersionFeed,
  compareVersions,
  installUpdate,
} from "./updates";

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 11, 16, 12);

let shell: FakeShell;
let feed: ReturnType<typeof vi.fn>;

/** The version feed answers with `body` (JSON unless text) and `status`. */
function serveFeed(body: unknown, status = 200) {
  feed.mockImplementation(async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  feed = vi.fn();
  vi.stubGlobal("fetch", feed);
  shell = installFakeShell({ "plugin:app|version": () => "0.8.0" });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeShell();
  localStorage.clear();
});

describe("compareVersions", () => {
  it.each([
    ["1.2", "1.2.0", 0],
    ["1.10.0", "1.9.9", 1],
    ["0.9", "0.10", -1],
    ["0.8.0-beta", "0.8.0", 0],
    ["v2.0", "1.0", -1], // a part that begins with a letter counts as 0
    [" 1.+2", "1.2", 0],
    ["1.-1", "1.0", -1],
    ["", "0.0.0", 0],
    ["2", "1.99.99", 1],
  ])("%j against %j gives %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(-expected || 0);
  });
});

describe("autoCheckForUpdate", () => {
  const cache = (ts: number, latest: string) => localStorage.setItem(AUTO_CHECK_CACHE_KEY, JSON.stringify({ ts, latest }));
  const cached = () => JSON.parse(localStorage.getItem(AUTO_CHECK_CACHE_KEY) ?? "null");

  it("with the switch off asks nothing", async () => {
    localStorage.setItem(AUTO_CHECK_KEY, "off");
    serveFeed({ version: "9.0.0" });
    expect(await autoCheckForUpdate()).toBe(false);
    expect(feed).not.toHaveBeenCalled();
    expect(shell.calls).toEqual([]);
  });

  it.each([
    ["23 hours old", NOW - 23 * HOUR, true],
    ["in the future", NOW + 5 * HOUR, true],
  ])("answers from a cache %s without a request", async (_, ts, expected) => {
    cache(ts, "0.9.0");
    expect(await autoCheckForUpdate()).toBe(expected);
    expect(feed).not.toHaveBeenCalled();
  });

  it("a fresh cache with an older or equal version gives false without a request", async () => {
    cache(NOW - HOUR, "0.8.0");
    expect(await autoCheckForUpdate()).toBe(false);
    expect(feed).not.toHaveBeenCalled();
  });

  it("reads the feed again once the cache is 25 hours old, and rewrites it", async () => {
    cache(NOW - 25 * HOUR, "0.9.0");
    serveFeed({ version: "0.8.0", url: "https://elsewhere.example/x", notes: "n" });
    expect(await autoCheckForUpdate()).toBe(false);
    expect(feed).toHaveBeenCalledWith(versionFeedUrl, { method: "GET", cache: "no-store" });
    expect(cached()).toEqual({ ts: NOW, latest: "0.8.0" });
  });

  it("a newer feed version gives true and is cached", async () => {
    serveFeed({ version: "0.10.0" });
    expect(await autoCheckForUpdate()).toBe(true);
    expect(cached()).toEqual({ ts: NOW, latest: "0.10.0" });
  });

  it.each([
    ["a 404", () => serveFeed("not here", 404)],
    ["a feed without version", () => serveFeed({ url: "https://x.example" })],
    ["a zero version", () => serveFeed({ version: 0 })],
    ["a body that is not JSON", () => serveFeed("<html>")],
    ["a network failure", () => feed.mockRejectedValue(new TypeError("Load failed"))],
  ])("%s gives false and caches nothing", async (_, serve) => {
    serve();
    expect(await autoCheckForUpdate()).toBe(false);
    expect(localStorage.getItem(AUTO_CHECK_CACHE_KEY)).toBeNull();
  });

  it("a failing version call gives false without a request", async () => {
    shell.handlers["plugin:app|version"] = () => {
      throw "no version";
    };
    serveFeed({ version: "9.0.0" });
    expect(await autoCheckForUpdate()).toBe(false);
    expect(feed).not.toHaveBeenCalled();
  });

  it("an unreadable cache only skips the cache", async () => {
    localStorage.setItem(AUTO_CHECK_CACHE_KEY, "{broken");
    serveFeed({ version: "0.9.0" });
    expect(await autoCheckForUpdate()).toBe(true);
    localStorage.setItem(AUTO_CHECK_CACHE_KEY, JSON.stringify({ ts: NOW, latest: 7 }));
    expect(await autoCheckForUpdate()).toBe(true);
    expect(feed).toHaveBeenCalledTimes(2);
  });
});

describe("checkVersionFeed", () => {
  it("reports the feed's offer, its url and notes", async () => {
    serveFeed({ version: "0.9.0", url: "https://get.example/tw", notes: "Faster\nand calmer" });
    expect(await checkVersionFeed()).toEqual({
      current: "0.8.0",
      latest: "0.9.0",
      url: "https://get.example/tw",
      notes: "Faster\nand calmer",
      updateAvailable: true,
      canInstallInApp: false,
    });
  });

  it("without a version offers nothing, with the download page", async () => {
    serveFeed({ url: "" });
    expect(await checkVersionFeed()).toEqual({
      current: "0.8.0",
      latest: "",
      url: downloadPageUrl,
      updateAvailable: false,
      canInstallInApp: false,
    });
  });

  it("fails with the status on a 404 and leaves the cache alone", async () => {
    serveFeed("gone", 404);
    await expect(checkVersionFeed()).rejects.toThrow("version check failed (404)");
    expect(localStorage.getItem(AUTO_CHECK_CACHE_KEY)).toBeNull();
  });
});

describe("checkForUpdate and installUpdate", () => {
  const update = { rid: 7, currentVersion: "0.8.0", version: "0.9.0", date: null, body: "", rawJson: {} };

  it("takes the updater's offer as installable in the app, without notes when its body is empty", async () => {
    shell.handlers["plugin:updater|check"] = () => update;
    expect(await checkForUpdate(false)).toEqual({
      current: "0.8.0",
      latest: "0.9.0",
      url: downloadPageUrl,
      updateAvailable: true,
      canInstallInApp: true,
    });
    expect(feed).not.toHaveBeenCalled();
  });

  it("installed by a package, the updater's offer is news only: nothing to install in the app", async () => {
    shell.handlers["plugin:updater|check"] = () => update;
    shell.handlers["plugin:app|bundle_type"] = () => "deb";
    expect(await checkForUpdate(false)).toMatchObject({ latest: "0.9.0", updateAvailable: true, canInstallInApp: false });
    await expect(installUpdate(() => undefined)).rejects.toThrow("no_pending_update");
    expect(feed).not.toHaveBeenCalled();
  });

  it("with no update from the updater reports the running version", async () => {
    shell.handlers["plugin:updater|check"] = () => null;
    const result = await checkForUpdate(false);
    expect(result).toMatchObject({ current: "0.8.0", latest: "0.8.0", updateAvailable: false, canInstallInApp: false });
    await expect(installUpdate(() => undefined)).rejects.toThrow("no_pending_update");
  });

  it("falls back to the feed when the updater fails: newer, but only by hand", async () => {
    shell.handlers["plugin:updater|check"] = () => {
      throw "Could not reach the release feed";
    };
    serveFeed({ version: "0.9.0" });
    expect(await checkForUpdate(false)).toMatchObject({ latest: "0.9.0", url: downloadPageUrl, updateAvailable: true, canInstallInApp: false });
    serveFeed("down", 503);
    await expect(checkForUpdate(false)).rejects.toThrow("version check failed (503)");
  });

  it("on a Mac asks only the feed", async () => {
    shell.handlers["plugin:updater|check"] = () => update;
    serveFeed({ version: "0.9.0" });
    expect(await checkForUpdate(true)).toMatchObject({ updateAvailable: true, canInstallInApp: false });
    expect(shell.of("plugin:updater|check")).toEqual([]);
  });

  it("without a pending update fails before any call", async () => {
    shell.handlers["plugin:updater|check"] = () => {
      throw "down";
    };
    serveFeed({ version: "0.9.0" });
    await checkForUpdate(false);
    await expect(installUpdate(() => undefined)).rejects.toThrow("no_pending_update");
    expect(shell.of("plugin:updater|download_and_install")).toEqual([]);
  });

  type Message = { event: string; data?: Record<string, number> };
  const started = (contentLength?: number): Message => ({ event: "Started", data: contentLength === undefined ? {} : { contentLength } });
  const chunk = (chunkLength: number): Message => ({ event: "Progress", data: { chunkLength } });
  const finished: Message = { event: "Finished" };

  it.each([
    ["with a size", [started(1000), chunk(250), chunk(500), chunk(400), finished], [0, 0.25, 0.75, 1, 1]],
    ["without a size", [started(), chunk(250), chunk(500), finished], [-1, -1, -1, 1]],
    ["with a size of 0", [started(0), chunk(10), finished], [-1, -1, 1]],
  ])("reports progress %s, then restarts", async (_, messages, expected) => {
    shell.handlers["plugin:updater|check"] = () => update;
    shell.handlers["plugin:updater|download_and_install"] = (args) => {
      const channel = args.onEvent as FakeChannel;
      for (const m of messages) channel.onmessage(m);
      return null;
    };
    shell.handlers["plugin:process|restart"] = () => new Promise(() => undefined);
    await checkForUpdate(false);
    const seen: number[] = [];
    void installUpdate((p) => seen.push(p));
    await vi.waitFor(() => expect(shell.of("plugin:process|restart")).toHaveLength(1));
    expect(seen).toEqual(expected);
    expect(shell.of("plugin:updater|download_and_install")[0].rid).toBe(7);
  });

  it("a failed installation passes on, restarts nothing and keeps the update for another try", async () => {
    shell.handlers["plugin:updater|check"] = () => update;
    let attempts = 0;
    shell.handlers["plugin:updater|download_and_install"] = () => {
      attempts++;
      if (attempts === 1) throw "Could not download the update: connection reset";
      return null;
    };
    shell.handlers["plugin:process|restart"] = () => null;
    await checkForUpdate(false);
    await expect(installUpdate(() => undefined)).rejects.toBe("Could not download the update: connection reset");
    expect(shell.of("plugin:process|restart")).toEqual([]);
    await installUpdate(() => undefined);
    expect(shell.of("plugin:process|restart")).toHaveLength(1);
  });
});
