// End-to-end harness: a private X display (Xvfb + openbox + trayer), temporary
// XDG folders, the real Tickwell binary, WebKitWebDriver for the pages and
// xdotool for the desktop. See README.md.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync, writeFileSync, chmodSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { before, after } from "node:test";
import { Builder } from "selenium-webdriver";

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, "../..");

/** The binary under test: $TICKWELL_BIN, else the debug preset's build. */
export const appBinary = process.env.TICKWELL_BIN
  ? resolve(process.env.TICKWELL_BIN)
  : join(root, "build/debug/src/lib/tickwell");

/** A test helper program built beside the app (same build folder). */
export function buildTool(relativePath) {
  return resolve(dirname(appBinary), "../..", relativePath);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it returns a truthy value; throws with `what` after `timeout` ms. */
export async function waitFor(what, probe, { timeout = 15000, interval = 50 } = {}) {
  const start = Date.now();
  const end = start + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) {
        // E2E_TRACE=1 shows what the tests wait for, and how long.
        if (process.env.E2E_TRACE) console.error(`  waited ${Date.now() - start} ms for ${what}`);
        return value;
      }
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
    await sleep(interval);
  }
}

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

// Processes this harness started; stopped by pid, never by name.
const started = new Set();
function track(child) {
  started.add(child);
  child.on("exit", () => started.delete(child));
  return child;
}
export function stopAll() {
  for (const child of started) {
    try {
      child.kill("SIGKILL");
    } catch {}
  }
}
process.on("exit", stopAll);

/** Whether a process of this id exists. */
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Living child processes of `pid`, sorted. */
export function childPids(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(ppid) === pid && state !== "Z") found.push(Number(entry));
    } catch {}
  }
  return found.sort((a, b) => a - b);
}

/** The web processes among the living children of the app `pid`. */
export function webProcesses(pid) {
  return childPids(pid).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, "utf8").trim() === "WebKitWebProces";
    } catch {
      return false;
    }
  });
}

/** Temporary XDG folders (data, config, cache, runtime) and a HOME. */
export function makeXdg() {
  const base = mkdtempSync(join(tmpdir(), "tickwell-e2e-"));
  const dirs = {
    base,
    HOME: join(base, "home"),
    XDG_DATA_HOME: join(base, "data"),
    XDG_CONFIG_HOME: join(base, "config"),
    XDG_CACHE_HOME: join(base, "cache"),
    XDG_RUNTIME_DIR: join(base, "run"),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== "base") mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  dirs.dataDir = join(dirs.XDG_DATA_HOME, "com.hollowmere.tickwell");
  // A process that is still ending may write into the folders while they go.
  dirs.remove = () => rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  return dirs;
}

/**
 * A private desktop: Xvfb (display number chosen by the server), openbox and
 * a trayer system tray at the top right.
 */
export async function startDesktop({ width = 1600, height = 1000 } = {}) {
  const xvfb = track(
    spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    }),
  );
  const spawned = [xvfb];
  // A desktop that fails to come up must not outlive the failure: its children
  // would keep this test file's process, and the whole run, alive.
  const stop = () => {
    for (const p of [...spawned].reverse()) {
      try {
        p.kill("SIGKILL");
      } catch {}
    }
  };
  try {
    return await bringUp(xvfb, spawned, stop, width, height);
  } catch (error) {
    stop();
    throw error;
  }
}

async function bringUp(xvfb, spawned, stop, width, height) {
  const display = await new Promise((resolveDisplay, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolveDisplay(`:${text.trim()}`);
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  const env = baseEnv({ DISPLAY: display });
  const startOpenbox = () => {
    const wm = track(spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" }));
    spawned.push(wm);
    return wm;
  };
  let openbox = startOpenbox();
  let restarts = 0;
  await waitFor(
    "the window manager",
    async () => {
      // Under a heavy load a window manager that gave up is started again.
      if (openbox.exitCode !== null || openbox.signalCode !== null) {
        restarts++;
        openbox = startOpenbox();
      }
      return (await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env })).stdout.includes("window id");
    },
    { timeout: 30000 },
  ).catch((error) => {
    throw new Error(`${error.message} (openbox started ${restarts + 1} times, the last one ${openbox.exitCode === null && openbox.signalCode === null ? "still running" : "gone"})`);
  });
  const trayer = track(
    spawn(
      "trayer",
      ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype", "pixel", "--height", "28", "--SetDockType", "true"],
      { env, stdio: "ignore" },
    ),
  );
  spawned.push(trayer);
  await waitFor("the system tray", async () => (await xdo(display, "search", "--onlyvisible", "--name", "^panel$")).trim(), {
    timeout: 30000,
  });
  return { display, width, height, stop };
}

/** The environment every started program gets: no session bus, no accessibility bus. */
export function baseEnv(extra = {}) {
  return {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
    ASAN_OPTIONS: "detect_leaks=0",
    UBSAN_OPTIONS: "print_stacktrace=1",
    ...extra,
  };
}

export function appEnv(desktop, xdg, extra = {}) {
  const { HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR } = xdg;
  return baseEnv({ DISPLAY: desktop.display, HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, ...extra });
}

// A search walks the window tree, and a window that goes away meanwhile ends
// xdotool with BadWindow: such a search is run again.
async function xdotoolRun(args, display) {
  for (let attempt = 1; ; attempt++) {
    try {
      // --sync waits for the window manager; a wedged one must fail the test, not hang the run.
      return await run("xdotool", args, { env: baseEnv({ DISPLAY: display }), timeout: 30000 });
    } catch (error) {
      if (args[0] !== "search" || attempt >= 5 || !/BadWindow/.test(String(error.stderr ?? ""))) throw error;
    }
  }
}

/** Runs xdotool on the desktop; resolves with its output. */
export async function xdo(display, ...args) {
  const start = Date.now();
  const { stdout } = await xdotoolRun(args, display);
  if (process.env.E2E_TRACE && Date.now() - start > 300) console.error(`  xdotool ${args.join(" ")}: ${Date.now() - start} ms`);
  return stdout;
}

/**
 * Starts the app without a driver (as a user would). Resolves with
 * { child, exited: Promise<{code, signal}>, output() }.
 */
export function launchApp(desktop, xdg, { env = {} } = {}) {
  const child = track(spawn(appBinary, [], { env: appEnv(desktop, xdg, env), stdio: ["ignore", "pipe", "pipe"] }));
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  return { child, exited, output: () => output };
}

/** What the app printed, blank lines left out; the toolkit's warnings count too. */
export function ownOutput(text) {
  return text
    .split("\n")
    .filter((line) => line.trim() !== "")
    .join("\n");
}

/** The X window id of the app's window "main" (mapped or not), or "" when none. */
export async function mainWindowId(desktop, pid) {
  // xdotool's --pid filter lets every window through for a pid that has gone.
  if (!existsSync(`/proc/${pid}`)) return "";
  const out = await xdo(desktop.display, "search", "--pid", String(pid), "--name", "^Tickwell$").catch(() => "");
  // The tray icon carries the same name; the window is the big one.
  let best = "";
  let bestArea = 0;
  for (const id of out.trim().split("\n").filter(Boolean)) {
    const g = await windowGeometry(desktop, id).catch(() => null);
    if (g && g.width * g.height > bestArea) [best, bestArea] = [id, g.width * g.height];
  }
  return best;
}

/** The pid of the one app started on this desktop. */
export async function appPid(desktop) {
  const out = await xdo(desktop.display, "search", "--name", "^Tickwell$", "getwindowpid", "%@");
  return Number(out.trim().split("\n")[0]);
}

export async function isViewable(desktop, windowId) {
  const { stdout } = await run("xwininfo", ["-id", windowId], { env: baseEnv({ DISPLAY: desktop.display }) });
  return /Map State: IsViewable/.test(stdout);
}

/** Geometry of a window's client area in root coordinates. */
export async function windowGeometry(desktop, windowId) {
  const { stdout } = await run("xwininfo", ["-id", windowId], { env: baseEnv({ DISPLAY: desktop.display }) });
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: n("Absolute upper-left X"), y: n("Absolute upper-left Y"), width: n("Width"), height: n("Height") };
}

export async function activeWindow(desktop) {
  return (await xdo(desktop.display, "getactivewindow").catch(() => "")).trim();
}

/** The centre of the app's icon docked in the tray (its window class is the tray id), or null. */
export async function trayIconCentre(desktop) {
  const ids = (await xdo(desktop.display, "search", "--onlyvisible", "--class", "^main-tray$").catch(() => "")).trim();
  if (!ids) return null;
  const g = await windowGeometry(desktop, ids.split("\n")[0]);
  if (g.width < 2) return null;
  return { x: g.x + Math.floor(g.width / 2), y: g.y + Math.floor(g.height / 2) };
}

/** The native dialog with this title, once it has the focus. */
export async function nativeDialog(desktop, title, { timeout } = {}) {
  const id = await waitFor(
    `the dialog "${title}"`,
    async () => (await xdo(desktop.display, "search", "--onlyvisible", "--name", `^${title.replace(/[?]/g, "\\?")}$`)).trim().split("\n")[0],
    { timeout },
  );
  await xdo(desktop.display, "windowactivate", "--sync", id);
  await waitFor("the dialog to take the focus", async () => (await activeWindow(desktop)) === id);
  return id;
}

/** Types a full path into a GTK file chooser and accepts it. */
export async function choosePath(desktop, title, path, { save = false } = {}) {
  const id = await nativeDialog(desktop, title);
  if (save) {
    // The name field has the focus and takes a whole path.
    await xdo(desktop.display, "key", "ctrl+a");
  } else {
    // A typed location is only taken in a folder's view (the chooser may open on "Recent").
    await xdo(desktop.display, "key", "alt+Home", "ctrl+l");
  }
  await xdo(desktop.display, "type", "--delay", "5", path);
  // The chooser reads the typed folder in the background and ignores Return until it has:
  // press it again while the dialog stays and has the focus, never into the next window.
  const gone = async () => !(await isViewable(desktop, id).catch(() => false));
  await waitFor(`"${title}" to take the path`, async () => {
    if ((await activeWindow(desktop)) !== id) return gone();
    await xdo(desktop.display, "key", "Return");
    return waitFor("the dialog to close", gone, { timeout: 2000 }).catch(() => false);
  });
}

/**
 * Starts WebKitWebDriver and a session that launches the app (test build) with
 * "--automation". Returns { driver, appPid, quit() }.
 */
export async function startDriver(desktop, xdg, { env = {} } = {}) {
  const port = await freePort();
  const driverProcess = track(
    spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env: appEnv(desktop, xdg, env), stdio: "ignore" }),
  );
  await waitFor("the web driver", async () => {
    const res = await fetch(`http://127.0.0.1:${port}/status`);
    return res.ok;
  });
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "tickwell",
      "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation"] },
    })
    .build();
  await waitFor("the pages' bridge", () => driver.executeScript("return !!window.__TICKWELL__ && document.readyState === 'complete'"));
  const [appPid] = childPids(driverProcess.pid);
  return {
    driver,
    appPid,
    async quit() {
      try {
        await driver.quit();
      } catch {}
      try {
        driverProcess.kill("SIGKILL");
      } catch {}
    },
  };
}

/**
 * A desktop (`size`: its width and height), temporary XDG folders and a
 * driver-started app, once its page bridge answers; `recorder`: the URL recorder
 * is installed first. Resolves with { desktop, xdg, session, driver, recorder,
 * restart(), stop() }: `restart` quits the app and starts it again on the same
 * folders; `stop` ends the latest one. A failure on the way stops what had started.
 */
export async function startDriven({ recorder = false, ...size } = {}) {
  const desktop = await startDesktop(size);
  let xdg;
  try {
    xdg = makeXdg();
    const urls = recorder ? installUrlRecorder(xdg) : undefined;
    const session = await startDriver(desktop, xdg);
    const app = {
      desktop,
      xdg,
      session,
      driver: session.driver,
      recorder: urls,
      async restart() {
        await app.session.quit();
        app.session = await startDriver(desktop, xdg);
        app.driver = app.session.driver;
      },
      async stop() {
        await app.session.quit();
        desktop.stop();
        xdg.remove();
      },
    };
    return app;
  } catch (error) {
    desktop.stop();
    xdg?.remove();
    throw error;
  }
}

/**
 * One driver-started app (`startDriven`) for the tests of a file: started before
 * them, stopped after them. `use` is given it once started, and again after each
 * `restart()` of the handle returned; it is awaited, so the file's own set-up on
 * the app goes there (a file's `before` hooks may run side by side).
 */
export function drivenForFile(use, options) {
  let app;
  before(async () => {
    app = await startDriven(options);
    await use(app);
  });
  after(() => app?.stop());
  return {
    async restart() {
      await app.restart();
      await use(app);
    },
  };
}

/**
 * One desktop for the tests of a file, which start their own apps: `use` is given
 * it once up; afterwards every process the harness started is stopped, then the desktop.
 */
export function desktopForFile(use) {
  let desktop;
  before(async () => use((desktop = await startDesktop())));
  after(() => {
    stopAll();
    desktop?.stop();
  });
}

/**
 * Stores `data` as the workspace and loads the page again until it shows it
 * (`shown`: a text the sidebar then holds): on a first start the pages store
 * their own sample workspace on their own schedule.
 */
export async function seedWorkspace(driver, data, shown) {
  const js = (code, ...args) => driver.executeScript(code, ...args);
  await waitFor(
    "the seeded workspace",
    async () => {
      const saved = await callBridge(driver, "save_data", { data });
      if (!saved.ok) throw new Error(`save_data: ${saved.error}`);
      await driver.navigate().refresh();
      await waitFor("the workspace", () => js("return !!document.querySelector('.task-panel')"), { timeout: 60000 });
      await sleep(300);
      return js("return document.querySelector('aside').textContent.includes(arguments[0])", shown);
    },
    { timeout: 120000 },
  );
}

/**
 * The page as the driver sees it, a base64 PNG. The driver's snapshot waits for
 * the next drawn frame, which a still page may never draw: a speck that turns
 * keeps frames coming while it is taken.
 */
export async function screenshot(driver) {
  await driver.executeScript(`const s = document.createElement("i");
    s.id = "tickwell-snapshot-tick";
    s.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:.01;animation:aspin 1s linear infinite";
    document.body.append(s);`);
  try {
    return await driver.takeScreenshot();
  } finally {
    await driver.executeScript(`document.getElementById("tickwell-snapshot-tick")?.remove()`);
  }
}

/** Calls a command through the page bridge: { ok: true, value } or { ok: false, error }. */
export async function callBridge(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__TICKWELL__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === "string" ? error : "not a string: " + String(error) }));`,
    cmd,
    args,
  );
}

/**
 * Registers a recording handler for URL schemes in the temporary XDG folders:
 * every URL the app opens is appended to the returned log file.
 */
export function installUrlRecorder(xdg, schemes = ["http", "https", "mailto", "tel", "file"]) {
  const log = join(xdg.base, "opened-urls.log");
  const script = join(xdg.base, "record-url");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(xdg.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const mime = schemes.map((s) => `x-scheme-handler/${s}`).join(";");
  writeFileSync(
    join(apps, "tickwell-test-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=${mime};\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(xdg.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `x-scheme-handler/${s}=tickwell-test-recorder.desktop`).join("\n")}\ninode/directory=tickwell-test-recorder.desktop\n`,
  );
  writeFileSync(log, "");
  return {
    log,
    opened: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
  };
}

/**
 * A WebKitWebDriver attached to a running app through its inspector port, so that a
 * new session can attach again after a restart; `ready` is the page script that says
 * the page can be driven. { driver, quit(), detach() }: quitting the session closes
 * the app, detaching only stops the driver.
 */
export async function attachDriver(desktop, xdg, inspectorPort, ready) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", `--target=127.0.0.1:${inspectorPort}`], {
    env: appEnv(desktop, xdg),
    stdio: "ignore",
  });
  const detach = () => driverProcess.kill("SIGKILL");
  const quit = async (driver) => {
    try {
      await driver?.quit();
    } catch {}
    detach();
  };
  try {
    await waitFor("the web driver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: "tickwell" }).build();
    await waitFor("the page", () => driver.executeScript(ready));
    return { driver, quit: () => quit(driver), detach };
  } catch (error) {
    await quit();
    throw error;
  }
}
