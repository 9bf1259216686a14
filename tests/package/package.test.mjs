// The Debian package that `make package` builds: what it holds and declares, its
// desktop entry, lintian's verdict, and the program started under Xvfb from a
// throw-away root the package was unpacked into.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as h from "../e2e/harness.mjs";
import { readPng } from "./png.mjs";

const built = join(h.root, "build/release");
const deb =
  process.env.TICKWELL_DEB ??
  join(built, readdirSync(built).find((name) => /^tickwell_.*\.deb$/.test(name)) ?? "tickwell.deb");
const entryPath = "usr/share/applications/com.hollowmere.tickwell.desktop";
const icons = ["32x32", "128x128", "256x256"].map((size) => `usr/share/icons/hicolor/${size}/apps/tickwell.png`);

let unpacked;

before(() => {
  assert.ok(existsSync(deb), `${deb} is missing: build it first (make package)`);
  unpacked = mkdtempSync(join(tmpdir(), "tickwell-package-"));
  execFileSync("dpkg-deb", ["-x", deb, unpacked]);
});

after(() => {
  if (unpacked) rmSync(unpacked, { recursive: true, force: true });
});

const field = (name) => execFileSync("dpkg-deb", ["-f", deb, name]).toString().trim();

/** The desktop entry's keys, from its [Desktop Entry] group. */
function desktopEntry(text) {
  const keys = {};
  for (const line of text.split("\n").slice(1)) {
    const at = line.indexOf("=");
    if (at > 0) keys[line.slice(0, at)] = line.slice(at + 1);
  }
  return keys;
}

test("the package holds the program, its desktop entry, its icons and its documents, and nothing else", () => {
  const files = new Map();
  for (const line of execFileSync("dpkg-deb", ["-c", deb]).toString().trim().split("\n")) {
    const [mode, owner, , , , path] = line.split(/\s+/);
    assert.equal(owner, "root/root", line);
    if (!mode.startsWith("d")) files.set(path.replace(/^\.\//, ""), mode);
  }
  assert.deepEqual([...files.keys()].sort(), [
    "usr/bin/tickwell",
    entryPath,
    ...icons,
    "usr/share/icons/hicolor/scalable/apps/tickwell.svg",
    "usr/share/doc/tickwell/changelog.gz",
    "usr/share/doc/tickwell/copyright",
  ].sort());
  assert.equal(files.get("usr/bin/tickwell"), "-rwxr-xr-x");
  // Each PNG has the size of its folder.
  for (const icon of icons) {
    const { width, height } = readPng(readFileSync(join(unpacked, icon)));
    assert.equal(`${width}x${height}`, icon.split("/")[4], icon);
  }

  assert.equal(field("Package"), "tickwell");
  assert.equal(field("Version"), "0.8.0");
  assert.equal(field("Description").split("\n")[0], "A local, project-based task manager for the desktop.");
  assert.match(field("Maintainer"), /^Tickwell <[^<>@\s]+@[^<>@\s]+>$/);
  // Computed from the program's own libraries.
  const depends = field("Depends");
  for (const library of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libsqlite3-0", "libsodium23", "libc6"]) {
    assert.match(depends, new RegExp(`(^|, )${library}( |,|$)`), depends);
  }
  // They are all to be had here: apt would install the package without complaint.
  const simulated = spawnSync("apt-get", ["--simulate", "--no-install-recommends", "install", deb], { encoding: "utf8" });
  assert.equal(simulated.status, 0, simulated.stderr + simulated.stdout);
});

test("desktop-file-validate accepts the launcher, which names the program, its icon and its window class", () => {
  const file = join(unpacked, entryPath);
  const checked = spawnSync("desktop-file-validate", [file], { encoding: "utf8" });
  assert.equal(checked.status, 0, checked.stdout + checked.stderr);
  assert.equal(checked.stdout + checked.stderr, "");
  const text = readFileSync(file, "utf8");
  assert.equal(text.split("\n")[0], "[Desktop Entry]");
  const entry = desktopEntry(text);
  assert.equal(entry.Type, "Application");
  assert.equal(entry.Name, "Tickwell");
  assert.equal(entry.Comment, field("Description").split("\n")[0]);
  assert.equal(entry.Exec, "tickwell");
  assert.equal(entry.Icon, "tickwell");
  assert.equal(entry.Terminal, "false");
  assert.equal(entry.StartupWMClass, "Tickwell");
  assert.ok(entry.Categories.split(";").includes("Office"), entry.Categories);
});

test("lintian finds no errors", (t) => {
  const run = spawnSync("lintian", ["--fail-on", "error", deb], { encoding: "utf8" });
  const tags = run.stdout.trim();
  if (tags) t.diagnostic(`lintian:\n${tags}`);
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.doesNotMatch(tags, /^E: /m);
});

test("started from the unpacked package, the program shows its window and tray icon, with the installed icon", async () => {
  const desktop = await h.startDesktop();
  const xdg = h.makeXdg();
  const app = spawn(join(unpacked, "usr/bin/tickwell"), [], { env: h.appEnv(desktop, xdg), stdio: "ignore" });
  try {
    const id = await h.waitFor(
      "the installed program's window",
      async () => {
        const found = await h.mainWindowId(desktop, app.pid);
        return found && (await h.isViewable(desktop, found)) ? found : "";
      },
      { timeout: 30000 },
    );
    await h.waitFor("its tray icon", () => h.trayIconCentre(desktop));

    const xprop = (...args) => execFileSync("xprop", ["-id", id, ...args], { env: h.baseEnv({ DISPLAY: desktop.display }) }).toString();
    // The dock groups the window with the launcher by this class.
    const wmClass = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(xprop("WM_CLASS"));
    assert.ok(wmClass, "the window has a WM_CLASS");
    assert.equal(wmClass[2], desktopEntry(readFileSync(join(unpacked, entryPath), "utf8")).StartupWMClass);

    // _NET_WM_ICON: width, height, then one ARGB number per pixel, rows from the top.
    const numbers = xprop("-notype", "32c", "_NET_WM_ICON").split("=")[1].split(",").map((n) => Number(n.trim()));
    const [width, height] = numbers;
    const png = readPng(readFileSync(join(unpacked, icons[0])));
    assert.deepEqual([width, height], [png.width, png.height]);
    const expected = [];
    for (let i = 0; i < width * height; i++) {
      const [r, g, b, a] = png.rgba.subarray(i * 4, i * 4 + 4);
      expected.push(((a << 24) | (r << 16) | (g << 8) | b) >>> 0);
    }
    assert.deepEqual(numbers.slice(2, 2 + width * height), expected);
  } finally {
    app.kill("SIGKILL");
    desktop.stop();
    xdg.remove();
  }
});
