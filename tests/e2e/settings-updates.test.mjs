// Updates from the "Data & updates" dialog, end to end, against the maker's site of
// site.mjs: the updater's release feed and package, and the version feed that the
// pages fetch themselves (answered with the CORS header their origin needs).
//
// One app run, in order: the start-up dot from the version feed; no check with the
// switch off; the updater's feed down and "Get the update" opening the download
// page; then "Check now", "Download & install" with its progress, and the restart
// into the new version. Then a second copy, installed where it cannot replace itself.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import * as h from "./harness.mjs";
import { site, startSite } from "./site.mjs";

let desktop, xdg, recorder, app, inspectorPort, maker, packaged;
const work = {};

const freePort = h.freePort;

const attachDriver = () =>
  h.attachDriver(desktop, xdg, inspectorPort, "return !!window.__TICKWELL__ && !!document.querySelector('.app-shell')");

before(async () => {
  desktop = await h.startDesktop();
  xdg = h.makeXdg();
  recorder = h.installUrlRecorder(xdg);
  work.bin = join(xdg.base, "opt", "tickwell");
  work.exe = join(work.bin, "tickwell");
  mkdirSync(work.bin, { recursive: true });
  copyFileSync(h.appBinary, work.exe);
  chmodSync(work.exe, 0o755);
  // The 0.9.0 build: the same program with its version text changed.
  const bytes = readFileSync(h.appBinary);
  const at = bytes.indexOf("0.8.0");
  assert.ok(at > 0 && bytes.indexOf("0.8.0", at + 1) < 0, "the build holds its version text once");
  bytes.write("0.9.0", at, "latin1");
  work.next = join(xdg.base, "tickwell-0.9.0");
  writeFileSync(work.next, bytes);
  work.secretKey = join(xdg.base, "release.key");
  work.publicKey = join(xdg.base, "release.pub");
  execFileSync("minisign", ["-G", "-W", "-p", work.publicKey, "-s", work.secretKey], { stdio: "ignore" });

  maker = await startSite(join(xdg.base, "site"));
  maker.served.version = { status: 200, body: JSON.stringify({ version: "0.9.0" }), cors: true };
  maker.served.release = { status: 503, body: "down for maintenance" };
  maker.served.files["tickwell-0.9.0"] = work.next;

  inspectorPort = await freePort();
  app = spawn(work.exe, ["--automation"], {
    env: h.appEnv(desktop, xdg, {
      ...maker.env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      TICKWELL_TEST_UPDATE_PUBKEY: readFileSync(work.publicKey).toString("base64"),
    }),
    stdio: ["ignore", "ignore", "inherit"],
  });
});

after(async () => {
  app?.kill("SIGKILL");
  packaged?.kill("SIGKILL");
  maker?.stop();
  desktop?.stop();
  xdg?.remove();
});

async function click(driver, text) {
  const found = await driver.findElement(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`));
  // The dialog's body scrolls on its own; bring the button into its view first.
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", found);
  await found.click();
}
const shows = (driver, text) =>
  h.waitFor(`"${text}"`, async () => (await driver.executeScript("return document.body.innerText")).includes(text));
const hasDot = (driver) => driver.executeScript("return !!document.querySelector('.side-footer .dot-anchor .update-dot')");
const feedReads = () => maker.requests.filter((p) => p === "/version.json").length;

async function openData(driver) {
  await driver.findElement(By.css(".side-footer .dot-anchor")).click();
  await h.waitFor("the settings dialog", () => driver.executeScript("return !!document.getElementById('settings-title')"));
}

test("the dot, the feed fallback to the download page, and an in-app update with its progress and restart", async () => {
  let session = await h.waitFor("a driver session on the app", () => attachDriver().catch(() => null), { timeout: 60000 });
  try {
    const { driver } = session;

    // The version feed offers 0.9.0: the dot shows on "Data".
    await h.waitFor("the update dot", () => hasDot(driver));
    assert.equal(feedReads(), 1);
    assert.equal(
      await driver.findElement(By.css(".update-dot")).getAttribute("title"),
      "Something new in Data & updates",
    );

    // With the switch off: no dot and no request.
    await driver.executeScript("localStorage.setItem('tickwell-autocheck-v1', 'off')");
    await driver.navigate().refresh();
    await h.waitFor("the workspace", () => driver.executeScript("return !!document.querySelector('.app-shell')"));
    await h.sleep(1500);
    assert.equal(await hasDot(driver), false);
    assert.equal(feedReads(), 1);

    // The updater's feed is down. The version feed without its CORS header is out of
    // the pages' reach; with it, the update is offered to fetch by hand.
    await openData(driver);
    // Installed where it may replace itself: nothing is said of a package.
    assert.deepEqual(await h.callBridge(driver, "plugin:app|bundle_type"), { ok: true, value: null });
    assert.equal(await driver.executeScript("return document.body.innerText.includes('installed from a package')"), false);
    maker.served.version.cors = false;
    await click(driver, "Check now");
    await shows(driver, "Couldn't reach the update server. Check your connection and try again.");
    maker.served.version.cors = true;
    await click(driver, "Check now");
    await shows(driver, "Version 0.9.0 is available (you have 0.8.0).");
    await click(driver, "Get the update");
    await h.waitFor("the download page", () => recorder.opened().includes(`${site}/download`));

    // The release is published: "Check now" offers it in the app.
    const feed = execFileSync(join(h.root, "tools/sign-release"), [
      "-s", work.secretKey, "-n", "Calmer and faster", "-p", "linux-x86_64", work.next, "0.9.0", `${site}/downloads/tickwell-0.9.0`,
    ]).toString();
    maker.served.release = { status: 200, body: feed };
    const gate = maker.holdDownloads();
    await click(driver, "Check now");
    await shows(driver, "Calmer and faster");
    const installedInode = statSync(work.exe).ino;
    await click(driver, "Download & install");
    // Half the package has arrived; the rest waits for the gate.
    await shows(driver, "Downloading… 50%");
    assert.equal(await driver.executeScript("return document.querySelector('.update-progress .bar > div').style.width"), "50%");
    gate.open();
    // The new file replaces the old one, then the same process runs it.
    await h.waitFor("the restarted process to run the new file", () => {
      const running = statSync(`/proc/${app.pid}/exe`).ino;
      return running !== installedInode && running === statSync(work.exe).ino;
    }, { timeout: 60000 });
  } catch (error) {
    await session.quit();
    throw error;
  }
  session.detach();
  session = await h.waitFor("a driver session on the restarted app", () => attachDriver().catch(() => null), { timeout: 60000 });
  try {
    assert.deepEqual(await h.callBridge(session.driver, "plugin:app|version"), { ok: true, value: "0.9.0" });
    await openData(session.driver);
    await shows(session.driver, "Tickwell 0.9.0");
  } finally {
    await session.quit();
  }
});

// As the Debian package installs it: in a folder this user cannot write (a read-only
// mount when root, who may write anywhere else).
test("installed where it cannot replace itself: updates come from the package, and Check now still finds them", async (t) => {
  const root = process.getuid() === 0;
  const readOnly = 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1"';
  if (root && spawnSync("unshare", ["--mount", "sh", "-c", readOnly, "sh", xdg.base]).status !== 0) {
    return t.skip("root may write anywhere, and this machine allows no read-only mount");
  }
  const own = h.makeXdg();
  const opened = h.installUrlRecorder(own);
  const folder = join(own.base, "usr", "bin");
  const exe = join(folder, "tickwell");
  mkdirSync(folder, { recursive: true });
  copyFileSync(h.appBinary, exe);
  chmodSync(exe, 0o755);
  const port = await freePort();
  const env = h.appEnv(desktop, own, {
    ...maker.env,
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}`,
    TICKWELL_TEST_UPDATE_PUBKEY: readFileSync(work.publicKey).toString("base64"),
  });
  if (root) {
    const script = `${readOnly} && exec "$1/tickwell" --automation`;
    packaged = spawn("unshare", ["--mount", "sh", "-c", script, "sh", folder], { env, stdio: ["ignore", "ignore", "inherit"] });
  } else {
    chmodSync(folder, 0o555);
    packaged = spawn(exe, ["--automation"], { env, stdio: ["ignore", "ignore", "inherit"] });
  }
  const feed = execFileSync(join(h.root, "tools/sign-release"), [
    "-s", work.secretKey, "-n", "Calmer and faster", "-p", "linux-x86_64", work.next, "0.9.0", `${site}/downloads/tickwell-0.9.0`,
  ]).toString();
  maker.served.release = { status: 200, body: feed };
  const session = await h.waitFor(
    "a driver session on the installed copy",
    () => h.attachDriver(desktop, own, port, "return !!window.__TICKWELL__ && !!document.querySelector('.app-shell')").catch(() => null),
    { timeout: 60000 },
  );
  try {
    const { driver } = session;
    assert.deepEqual(await h.callBridge(driver, "plugin:app|bundle_type"), { ok: true, value: "deb" });
    await openData(driver);
    await shows(driver, "Tickwell was installed from a package, so its updates come from the package too.");
    const checks = maker.requests.filter((p) => p === "/downloads/latest.json").length;
    await click(driver, "Check now");
    await shows(driver, "Version 0.9.0 is available (you have 0.8.0).");
    // The updater answered, not the version feed: only there are the release's notes.
    await shows(driver, "Calmer and faster");
    assert.equal(maker.requests.filter((p) => p === "/downloads/latest.json").length, checks + 1);
    assert.equal(await driver.executeScript("return document.body.innerText.includes('Download & install')"), false);
    await click(driver, "Get the update");
    await h.waitFor("the download page", () => opened.opened().includes(`${site}/download`));
    assert.deepEqual(readFileSync(exe), readFileSync(h.appBinary));
  } finally {
    await session.quit();
    packaged.kill("SIGKILL");
    chmodSync(folder, 0o755);
    own.remove();
  }
});
