import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { AppData, SyncState } from "../../model/types";
import { changelogUrl } from "../../platform/site";
import { exportData } from "../../platform/workspaceFiles";
import { installFakeShell, removeFakeShell, type FakeChannel, type FakeShell } from "../../testing/fakeShell";
import { SettingsModal } from "./SettingsModal";
import { UpdateProgress } from "./UpdatesSection";

const BACKUPS = "/home/ada/.local/share/com.hollowmere.tickwell/backups";
const workspace: AppData = { projects: [], tasks: [], notes: [] };
const syncOff: SyncState = { folder: null, lastSeen: 0, remoteSavedAt: null, remoteDevice: null };
const update = { rid: 3, currentVersion: "0.8.0", version: "0.9.0", date: null, body: "Calmer", rawJson: {} };

/** A native error text: the dialog must never show it. */
const fail = (cmd: string) => () => {
  throw `NATIVE ${cmd}: disk I/O error`;
};

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell({
    "plugin:app|version": () => "0.8.0",
    backups_directory: () => BACKUPS,
    get_sync_state: () => syncOff,
    get_quick_capture_shortcut: () => ({ accelerator: "CommandOrControl+Shift+K", active: true }),
  });
  vi.stubGlobal("fetch", vi.fn(async () => new Response("down", { status: 503 })));
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.unstubAllGlobals();
  localStorage.clear();
});

async function open() {
  const props = { onClose: vi.fn(), onImported: vi.fn() };
  const view = render(<SettingsModal {...props} />);
  // The opening reads have all answered once the hotkey is shown.
  await screen.findByText("Ctrl+Shift+K");
  return { ...props, el: view.container };
}

const click = (text: string) => fireEvent.click(screen.getByText(text));

describe("SettingsModal", () => {
  it("shows every section in order, the version in its head, and closes from its three places", async () => {
    const { el, onClose } = await open();
    expect([...el.querySelectorAll("h3")].map((h) => h.textContent)).toEqual([
      "Appearance",
      "Backup & restore",
      "Automatic backups",
      "Sync between devices",
      "Updates",
      "Quick-capture hotkey",
      "In-app shortcuts",
    ]);
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-labelledby")).toBe("settings-title");
    expect(dialog.className).toBe("modal info-modal settings-modal");
    expect(document.getElementById("settings-title")!.textContent).toBe("Data & updates");
    expect(await screen.findByText("Tickwell 0.8.0")).toBeTruthy();
    expect(screen.getByTitle(BACKUPS).textContent).toBe(BACKUPS);
    expect([...el.querySelectorAll(".shortcut-list li")].map((li) => li.textContent)).toEqual([
      "N New task",
      "P New project",
      "/ or Ctrl+K Search",
      "Esc Close / cancel",
    ]);

    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(el.querySelector(".backdrop")!);
    fireEvent.click(screen.getByLabelText("Close"));
    click("Done");
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("picks and stores the theme", async () => {
    localStorage.setItem("tickwell-theme-v1", "light");
    await open();
    expect(screen.getByText("Light").className).toBe("on");
    click("Dark");
    expect(screen.getByText("Dark").className).toBe("on");
    expect(screen.getByText("Light").className).toBe("");
    expect(localStorage.getItem("tickwell-theme-v1")).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });

  it("stores the auto-check switch", async () => {
    localStorage.setItem("tickwell-autocheck-v1", "off");
    await open();
    const box = screen.getByLabelText("Check for updates automatically") as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(box.checked).toBe(true);
    expect(localStorage.getItem("tickwell-autocheck-v1")).toBe("on");
  });
});

describe("failures show their own fixed message, never the native text", () => {
  const rows: [string, Record<string, () => unknown>, (() => unknown) | null, (el: HTMLElement) => void][] = [
    [
      "backups_directory on opening",
      { backups_directory: fail("backups_directory") },
      null,
      () => screen.getByText("Backups are created after your first change in this version."),
    ],
    [
      "the version call",
      { "plugin:app|version": fail("version") },
      null,
      (el) => expect(el.querySelector(".app-version")).toBeNull(),
    ],
    ["get_sync_state", { get_sync_state: fail("get_sync_state") }, null, () => screen.getByText("Choose folder…")],
    [
      "the save dialog",
      { "plugin:dialog|save": fail("save") },
      () => click("Export data"),
      () => screen.getByText("Export failed. Please try a different location."),
    ],
    [
      "export_backup",
      { "plugin:dialog|save": () => "/tmp/x.json", export_backup: fail("export_backup") },
      () => click("Export data"),
      () => screen.getByText("Export failed. Please try a different location."),
    ],
    [
      "the open dialog",
      { "plugin:dialog|open": fail("open") },
      () => click("Import / restore"),
      () => screen.getByText("That file isn't a valid Tickwell export."),
    ],
    [
      "the confirmation",
      { "plugin:dialog|open": () => "/tmp/x.json", "plugin:dialog|message": fail("message") },
      () => click("Import / restore"),
      () => screen.getByText("That file isn't a valid Tickwell export."),
    ],
    [
      "import_backup",
      {
        "plugin:dialog|open": () => "/tmp/x.json",
        "plugin:dialog|message": () => "Replace & import",
        import_backup: fail("import_backup"),
      },
      () => click("Import / restore"),
      () => screen.getByText("That file isn't a valid Tickwell export."),
    ],
    [
      "set_sync_folder with a folder",
      { "plugin:dialog|open": () => "/media/sync", set_sync_folder: fail("set_sync_folder") },
      () => click("Choose folder…"),
      () => screen.getByText("That folder couldn't be used. Pick another one."),
    ],
    [
      "load_sync_snapshot",
      {
        get_sync_state: () => ({ folder: "/media/sync", lastSeen: 10, remoteSavedAt: 20, remoteDevice: null }),
        load_sync_snapshot: fail("load_sync_snapshot"),
      },
      () => click("Load snapshot"),
      () => screen.getByText("The snapshot couldn't be loaded. Your workspace is unchanged."),
    ],
    [
      "checkForUpdate",
      { "plugin:updater|check": fail("check") },
      () => click("Check now"),
      () => screen.getByText("Couldn't reach the update server. Check your connection and try again."),
    ],
    [
      "installUpdate",
      { "plugin:updater|check": () => update, "plugin:updater|download_and_install": fail("download_and_install") },
      async () => {
        click("Check now");
        fireEvent.click(await screen.findByText("Download & install"));
      },
      () => {
        // The button comes back for another try.
        screen.getByText("The update couldn't be installed. You can download it from the website instead.");
        screen.getByText("Download & install");
      },
    ],
    [
      "set_quick_capture_shortcut in use",
      { set_quick_capture_shortcut: () => Promise.reject("shortcut_in_use") },
      () => click("Disable"),
      () => screen.getByText("That combination is already used by another app. Try a different one."),
    ],
    [
      "set_quick_capture_shortcut refused",
      { set_quick_capture_shortcut: () => Promise.reject("invalid_shortcut") },
      () => click("Disable"),
      () => screen.getByText("That shortcut isn't valid. Try a different combination."),
    ],
    [
      "set_quick_capture_shortcut storing",
      { set_quick_capture_shortcut: fail("set_quick_capture_shortcut") },
      () => click("Disable"),
      () => screen.getByText("That shortcut isn't valid. Try a different combination."),
    ],
  ];

  it.each(rows)("%s", async (_, handlers, action, expectation) => {
    Object.assign(shell.handlers, handlers);
    const { el, onImported } = await open();
    if (action) await action();
    await waitFor(() => expectation(el));
    await act(async () => undefined);
    expect(document.body.textContent).not.toContain("NATIVE");
    expect(onImported).not.toHaveBeenCalled();
  });

  it("a failed hotkey read shows the default hotkey as active", async () => {
    shell.handlers.get_quick_capture_shortcut = fail("get_quick_capture_shortcut");
    await open();
    expect(screen.queryByText(/Not active/)).toBeNull();
    expect(screen.queryByText("Reset")).toBeNull();
  });

  it.each([
    ["the folder dialog", "Choose folder…", { "plugin:dialog|open": fail("open") }],
    ["turning sync off", "Turn off", { get_sync_state: () => ({ ...syncOff, folder: "/media/sync" }), set_sync_folder: fail("off") }],
    ["the opener", "See the full changelog →", { "plugin:updater|check": () => update, "plugin:opener|open_url": fail("open_url") }],
  ])("%s shows nothing", async (_, button, handlers) => {
    Object.assign(shell.handlers, handlers);
    const { el } = await open();
    if (button.startsWith("See")) {
      click("Check now");
      await screen.findByText(button);
    } else {
      await screen.findByText(button);
    }
    const before = el.innerHTML;
    click(button);
    await act(async () => undefined);
    await act(async () => undefined);
    expect(el.innerHTML).toBe(before);
  });
});

describe("export and import", () => {
  it("names the export file with the UTC date, even just after midnight east of UTC", async () => {
    shell.handlers["plugin:dialog|save"] = () => null;
    expect(await exportData(new Date("2026-03-01T00:30:00+02:00"))).toBe(false);
    expect(shell.of("plugin:dialog|save")).toEqual([
      {
        options: {
          title: "Export Tickwell data",
          defaultPath: "tickwell-export-2026-02-28.json",
          filters: [{ name: "Tickwell export", extensions: ["json"] }],
        },
      },
    ]);
  });

  it("exports to the chosen path; a cancelled save leaves no note", async () => {
    let choose: (path: string | null) => void = () => undefined;
    shell.handlers["plugin:dialog|save"] = () => new Promise((r) => (choose = r));
    shell.handlers.export_backup = () => null;
    const { el } = await open();
    click("Export data");
    // Both buttons wait while one flow runs, the running one with a spinner.
    expect((screen.getByText("Export data") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Import / restore") as HTMLButtonElement).disabled).toBe(true);
    expect(el.querySelector(".settings-actions .spin")).toBeTruthy();
    await act(async () => choose(null));
    expect(el.querySelector(".settings-note.ok, .settings-note.err")).toBeNull();
    expect(shell.of("export_backup")).toEqual([]);

    click("Export data");
    await act(async () => choose("/home/ada/out.json"));
    await screen.findByText("Your data was exported.");
    expect(shell.of("export_backup")).toEqual([{ path: "/home/ada/out.json" }]);
    expect((screen.getByText("Export data") as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ["Replace & import", true],
    ["Cancel", false],
    ["", false],
  ])("asks before importing; the answer %j imports: %s", async (answer, imports) => {
    shell.handlers["plugin:dialog|open"] = () => "/home/ada/old.json";
    shell.handlers["plugin:dialog|message"] = () => answer;
    shell.handlers.import_backup = () => workspace;
    const { onImported } = await open();
    click("Import / restore");
    await act(async () => undefined);
    await waitFor(() => expect(shell.of("plugin:dialog|message")).toHaveLength(1));
    expect(shell.of("plugin:dialog|open")).toEqual([
      {
        options: {
          title: "Import or restore Tickwell data",
          multiple: false,
          directory: false,
          defaultPath: BACKUPS,
          filters: [{ name: "Tickwell export", extensions: ["json"] }],
        },
      },
    ]);
    expect(shell.of("plugin:dialog|message")).toEqual([
      {
        message:
          "Importing replaces your current projects and tasks with the file's contents.\n\nYour current data is saved to the automatic backups folder first, so you can restore it if needed.",
        title: "Replace your workspace?",
        kind: "warning",
        buttons: { OkCancelCustom: ["Replace & import", "Cancel"] },
      },
    ]);
    await waitFor(() => expect((screen.getByText("Import / restore") as HTMLButtonElement).disabled).toBe(false));
    if (imports) {
      expect(shell.of("import_backup")).toEqual([{ path: "/home/ada/old.json" }]);
      expect(onImported).toHaveBeenCalledWith(workspace);
      screen.getByText("Your data was restored from the file.");
    } else {
      expect(shell.of("import_backup")).toEqual([]);
      expect(onImported).not.toHaveBeenCalled();
      expect(document.querySelector(".settings-note.ok, .settings-note.err")).toBeNull();
    }
  });

  it("opens without a default folder when the backups folder is unknown, and ignores a list", async () => {
    shell.handlers["plugin:dialog|open"] = () => ["/a.json", "/b.json"];
    await open();
    shell.handlers.backups_directory = fail("backups_directory");
    click("Import / restore");
    await waitFor(() => expect((screen.getByText("Import / restore") as HTMLButtonElement).disabled).toBe(false));
    expect(shell.of("plugin:dialog|open")[0].options).not.toHaveProperty("defaultPath");
    expect(shell.of("plugin:dialog|message")).toEqual([]);
  });
});

describe("sync", () => {
  const at = (state: Partial<SyncState>) => () => ({ ...syncOff, folder: "/media/sync", ...state });
  const time = (s: number) => new Date(s * 1000).toLocaleString();

  it.each([
    ["no snapshot (null)", { remoteSavedAt: null }, "No snapshot in that folder yet."],
    ["no snapshot (0)", { remoteSavedAt: 0, lastSeen: 0 }, "No snapshot in that folder yet."],
    ["the one last seen", { remoteSavedAt: 1_800_000_000, lastSeen: 1_800_000_000 }, `Up to date — snapshot saved ${time(1_800_000_000)}.`],
    ["a newer one", { remoteSavedAt: 1_800_000_500, lastSeen: 1_800_000_000 }, `A newer snapshot is waiting (${time(1_800_000_500)}).`],
    [
      "a newer one from a named device",
      { remoteSavedAt: 1_800_000_500, lastSeen: 1_800_000_000, remoteDevice: "ada-laptop" },
      `A newer snapshot is waiting from ada-laptop (${time(1_800_000_500)}).`,
    ],
  ])("a folder with %s", async (_, state, line) => {
    shell.handlers.get_sync_state = at(state);
    const { el } = await open();
    await screen.findByText(line);
    expect(el.querySelector(".path-chip:not([title])")!.textContent).toBe("/media/sync");
    expect(screen.queryByText("Load snapshot") !== null).toBe(line.startsWith("A newer"));
    screen.getByText("Change folder");
    screen.getByText("Turn off");
  });

  it("loads a waiting snapshot into the workspace", async () => {
    shell.handlers.get_sync_state = at({ remoteSavedAt: 20, lastSeen: 10 });
    let answer: (data: AppData) => void = () => undefined;
    shell.handlers.load_sync_snapshot = () => new Promise((r) => (answer = r));
    const { onImported } = await open();
    click("Load snapshot");
    const button = screen.getByText("Loading…").closest("button")!;
    expect(button.disabled).toBe(true);
    await act(async () => answer(workspace));
    expect(onImported).toHaveBeenCalledWith(workspace);
  });

  it("choosing a folder sets it, shows it and confirms; turning off goes back", async () => {
    shell.handlers["plugin:dialog|open"] = () => "/media/sync";
    let folder: string | null = null;
    shell.handlers.set_sync_folder = (args) => {
      folder = args.folder as string | null;
      return null;
    };
    shell.handlers.get_sync_state = () => ({ ...syncOff, folder, remoteSavedAt: folder ? 1_800_000_000 : null, lastSeen: folder ? 1_800_000_000 : 0 });
    await open();
    click("Choose folder…");
    await screen.findByText("Snapshot folder set. A copy of your workspace was saved there.");
    expect(shell.of("plugin:dialog|open")).toEqual([
      { options: { title: "Choose a folder to keep the snapshot in", directory: true, multiple: false } },
    ]);
    screen.getByText(/^Up to date — snapshot saved/);
    click("Turn off");
    await screen.findByText("Choose folder…");
    expect(shell.of("set_sync_folder")).toEqual([{ folder: "/media/sync" }, { folder: null }]);
    expect(screen.queryByText(/Snapshot folder set/)).toBeNull();
  });
});

describe("updates", () => {
  it("says so when up to date", async () => {
    shell.handlers["plugin:updater|check"] = () => null;
    await open();
    click("Check now");
    await screen.findByText("You're on the latest version (0.8.0).");
  });

  it("offers an in-app install, shows its progress, and the changelog", async () => {
    shell.handlers["plugin:updater|check"] = () => update;
    let channel: FakeChannel | null = null;
    shell.handlers["plugin:updater|download_and_install"] = (args) => {
      channel = args.onEvent as FakeChannel;
      return new Promise(() => undefined);
    };
    shell.handlers["plugin:opener|open_url"] = () => null;
    const { el } = await open();
    click("Check now");
    await screen.findByText("Version 0.9.0 is available (you have 0.8.0).");
    expect(el.querySelector(".update-notes")!.textContent).toBe("Calmer");
    click("See the full changelog →");
    expect(shell.of("plugin:opener|open_url")).toEqual([{ url: changelogUrl }]);
    click("Download & install");
    await waitFor(() => expect(channel).not.toBeNull());
    act(() => channel!.onmessage({ event: "Started", data: { contentLength: 200 } }));
    act(() => channel!.onmessage({ event: "Progress", data: { chunkLength: 91 } }));
    screen.getByText("Downloading… 46%");
    expect(screen.queryByText("Download & install")).toBeNull();
    act(() => channel!.onmessage({ event: "Finished" }));
    screen.getByText("Restarting…");
  });

  it("sends an update that cannot be installed here to its page", async () => {
    shell.handlers["plugin:updater|check"] = fail("check");
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ version: "0.9.1", url: "https://get.example/tw" }))));
    shell.handlers["plugin:opener|open_url"] = () => null;
    await open();
    click("Check now");
    await screen.findByText("Version 0.9.1 is available (you have 0.8.0).");
    expect(screen.queryByText("Download & install")).toBeNull();
    click("Get the update");
    expect(shell.of("plugin:opener|open_url")).toEqual([{ url: "https://get.example/tw" }]);
  });

  it("installed by a package: says updates come from it, and Check now still tells of a newer version", async () => {
    const note = "Tickwell was installed from a package, so its updates come from the package too.";
    shell.handlers["plugin:app|bundle_type"] = () => "deb";
    shell.handlers["plugin:updater|check"] = () => update;
    shell.handlers["plugin:opener|open_url"] = () => null;
    await open();
    await screen.findByText(new RegExp(note));
    click("Check now");
    await screen.findByText("Version 0.9.0 is available (you have 0.8.0).");
    expect(screen.queryByText("Download & install")).toBeNull();
    click("Get the update");
    expect(shell.of("plugin:opener|open_url")).toHaveLength(1);
    expect(shell.of("plugin:updater|download_and_install")).toEqual([]);

    // A program that updates itself says nothing of a package.
    cleanup();
    shell.handlers["plugin:app|bundle_type"] = () => null;
    await open();
    click("Check now");
    await screen.findByText("Download & install");
    expect(screen.queryByText(new RegExp(note))).toBeNull();
  });

  it.each([
    [-1, null, "Downloading…"],
    [0, "0%", "Downloading… 0%"],
    [0.005, "1%", "Downloading… 1%"],
    [0.456, "46%", "Downloading… 46%"],
    [1, "100%", "Restarting…"],
  ])("progress %d: fill %s, caption %j", (progress, width, caption) => {
    const { container } = render(<UpdateProgress progress={progress} />);
    const fill = container.querySelector(".bar > div") as HTMLElement;
    if (width === null) expect(fill.className).toBe("indeterminate");
    else expect(fill.style.width).toBe(width);
    expect(container.querySelector("small")!.textContent).toBe(caption);
  });
});

describe("hotkey", () => {
  const key = (code: string, mods: Record<string, boolean> = {}) =>
    fireEvent.keyDown(document.activeElement!, { code, key: code, ...mods });

  it("records a combination, keeping every press from the window's own keys", async () => {
    shell.handlers.set_quick_capture_shortcut = () => null;
    const windowKeys = vi.fn();
    window.addEventListener("keydown", windowKeys);
    const { onClose } = await open();
    expect(screen.queryByText("Reset")).toBeNull();
    click("Change");
    const box = document.querySelector(".shortcut-record")!;
    expect(document.activeElement).toBe(box);
    expect(box.textContent).toBe("Press a key combination… (Esc to cancel)");

    key("KeyK");
    screen.getByText("Hold Ctrl, Alt or Shift and press a key.");
    key("ControlLeft", { ctrlKey: true });
    key("ShiftLeft", { ctrlKey: true, shiftKey: true });
    key("Enter", { ctrlKey: true });
    expect(shell.of("set_quick_capture_shortcut")).toEqual([]);
    key("KeyJ", { ctrlKey: true, altKey: true });
    await screen.findByText("Ctrl+Alt+J");
    expect(shell.of("set_quick_capture_shortcut")).toEqual([{ accelerator: "CommandOrControl+Alt+J" }]);
    expect(screen.queryByText(/Hold Ctrl/)).toBeNull();
    screen.getByText("Reset");

    click("Change");
    key("Escape");
    expect(document.querySelector(".shortcut-record")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(windowKeys).not.toHaveBeenCalled();
    window.removeEventListener("keydown", windowKeys);
  });

  it("counts a held Super as Meta until it is let go or the focus leaves; refuses Shift alone with a typing key and keys this keyboard lacks", async () => {
    shell.handlers.set_quick_capture_shortcut = () => null;
    await open();
    click("Change");
    const box = document.querySelector(".shortcut-record")!;
    const pressed = (code: string, key: string, mods: Record<string, boolean> = {}) =>
      fireEvent.keyDown(box, { code, key, ...mods });

    pressed("KeyJ", "J", { shiftKey: true });
    screen.getByText("With only Shift, that key would stop typing in every other app. Add Ctrl or Alt.");
    pressed("Digit1", "!", { shiftKey: true });
    pressed("Space", " ", { shiftKey: true });
    pressed("F19", "Unidentified", { ctrlKey: true });
    screen.getByText("That key isn't on this keyboard's layout. Try a different one.");
    pressed("F20", "AudioMicMute", { ctrlKey: true, shiftKey: true });
    expect(shell.of("set_quick_capture_shortcut")).toEqual([]);

    // The web view sends Super's own press and release, never metaKey.
    pressed("OSLeft", "Meta");
    expect(screen.queryByText(/^Hold Ctrl/)).toBeNull();
    fireEvent.keyUp(box, { code: "OSLeft", key: "Meta" });
    pressed("KeyJ", "J", { shiftKey: true });
    screen.getByText("With only Shift, that key would stop typing in every other app. Add Ctrl or Alt.");
    pressed("OSRight", "Meta");
    fireEvent.blur(box);
    pressed("KeyJ", "J", { shiftKey: true });
    expect(shell.of("set_quick_capture_shortcut")).toEqual([]);
    pressed("OSLeft", "Meta");
    fireEvent.blur(window);
    pressed("KeyJ", "J", { shiftKey: true });
    expect(shell.of("set_quick_capture_shortcut")).toEqual([]);

    pressed("OSLeft", "Meta");
    pressed("ShiftLeft", "Shift", { shiftKey: true });
    pressed("KeyJ", "J", { shiftKey: true });
    await screen.findByText("Ctrl+Shift+J");
    expect(shell.of("set_quick_capture_shortcut")).toEqual([{ accelerator: "CommandOrControl+Shift+J" }]);
  });

  it("a refused combination keeps recording and the hotkey shown before", async () => {
    shell.handlers.set_quick_capture_shortcut = () => Promise.reject("shortcut_in_use");
    await open();
    click("Change");
    key("KeyJ", { ctrlKey: true, altKey: true });
    await screen.findByText("That combination is already used by another app. Try a different one.");
    expect(document.querySelector(".shortcut-record")).toBeTruthy();
    key("Escape");
    screen.getByText("Ctrl+Shift+K");
  });

  it("disables, then resets to the default", async () => {
    shell.handlers.set_quick_capture_shortcut = () => null;
    await open();
    click("Disable");
    await screen.findByText("Disabled");
    expect(screen.queryByText("Disable")).toBeNull();
    click("Reset");
    await screen.findByText("Ctrl+Shift+K");
    expect(shell.of("set_quick_capture_shortcut")).toEqual([{ accelerator: null }, { accelerator: "CommandOrControl+Shift+K" }]);
  });

  it("says when the shown hotkey is not registered", async () => {
    shell.handlers.get_quick_capture_shortcut = () => ({ accelerator: "CommandOrControl+Alt+J", active: false });
    render(<SettingsModal onClose={vi.fn()} onImported={vi.fn()} />);
    await screen.findByText("Not active — another app may be using this combination. Choose a different one.");
  });
});
