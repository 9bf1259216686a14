// Screenshots of the "Data & updates" dialog in each state and of the three
// information pages, light and dark, at 1200x780 and 860x620.
//   node tests/e2e/settings.shots.mjs [output folder]   (default: a new temporary folder)
// Hostile input on purpose: a very long data folder (the backups chip), a long
// device name and long release notes.
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder, By, Key } from "selenium-webdriver";
import { createServer } from "node:net";
import * as h from "./harness.mjs";
import { site, startSite } from "./site.mjs";

const out = process.argv[2] ?? mkdtempSync(join(tmpdir(), "tickwell-shots-"));
mkdirSync(out, { recursive: true });

const desktop = await h.startDesktop();
const xdg = h.makeXdg();
// A data folder deep enough to need the ellipsis.
const deep = join(xdg.base, "a-very-long-folder-name-that-keeps-going".repeat(4));
mkdirSync(deep, { recursive: true });
xdg.XDG_DATA_HOME = deep;
const syncFolder = join(xdg.base, "Synced");
mkdirSync(syncFolder);

// A copy of the build: an update installed here must never touch the real one.
const exe = join(xdg.base, "tickwell");
copyFileSync(h.appBinary, exe);
chmodSync(exe, 0o755);
const secretKey = join(xdg.base, "release.key");
const publicKey = join(xdg.base, "release.pub");
execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
const maker = await startSite(join(xdg.base, "site"));
maker.served.release = {
  status: 200,
  body: execFileSync(join(h.root, "tools/sign-release"), [
    "-s", secretKey, "-n", "Calmer sync.\nA faster board view with hundreds of tasks.", "-p", "linux-x86_64", exe, "0.9.0",
    `${site}/downloads/tickwell-0.9.0`,
  ]).toString(),
};
maker.served.files["tickwell-0.9.0"] = exe;
maker.holdDownloads();

const freePort = () =>
  new Promise((r) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const p = s.address().port;
      s.close(() => r(p));
    });
  });

// One app per pass: a download left waiting in one run must not reach the next.
let driver, driverProcess;
async function startApp() {
  const port = await freePort();
  driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: h.appEnv(desktop, xdg, { ...maker.env, TICKWELL_TEST_UPDATE_PUBKEY: readFileSync(publicKey).toString("base64") }),
    stdio: "ignore",
  });
  await h.waitFor("the web driver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
  driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName: "tickwell", "webkitgtk:browserOptions": { binary: exe, args: ["--automation"] } })
    .build();
  await h.waitFor("the workspace", () => js("return !!document.querySelector('.app-shell')"));
}
async function stopApp() {
  try {
    await driver?.quit();
  } catch {}
  driverProcess?.kill("SIGKILL");
}

const js = (code, ...args) => driver.executeScript(code, ...args);
const shot = async (name) => {
  await h.sleep(450); // let the opening animations finish
  writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
};
const shows = (text) => h.waitFor(`"${text}"`, async () => (await js("return document.body.innerText")).includes(text));
async function click(text) {
  const found = await driver.findElement(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`));
  await js("arguments[0].scrollIntoView({ block: 'center' })", found);
  await found.click();
}
const reveal = (text) =>
  js(
    `const h3 = [...document.querySelectorAll('.settings-body h3')].find((e) => e.textContent === arguments[0]);
     h3.scrollIntoView({ block: 'start' });`,
    text,
  );

try {
  await startApp();
  await h.callBridge(driver, "set_sync_folder", { folder: syncFolder });
  // A newer snapshot from another machine with a long name.
  const snapshotPath = join(syncFolder, "tickwell-workspace.json");
  const snapshot = JSON.parse(readFileSync(snapshotPath, "utf8"));
  writeFileSync(snapshotPath, JSON.stringify({ ...snapshot, savedAt: snapshot.savedAt + 3600, device: "studio-workstation-upstairs-by-the-window" }));

  for (const [width, height] of [
    [1200, 780],
    [860, 620],
  ]) {
    for (const theme of ["light", "dark"]) {
      const tag = `${width}x${height}-${theme}`;
      if (!driver) await startApp();
      await driver.manage().window().setRect({ width, height });
      await driver.get(`tickwell://localhost/index.html?theme=${theme}`);
      await h.waitFor("the workspace", () => js("return !!document.querySelector('.app-shell') && innerWidth === arguments[0]", width));
      for (const page of ["Privacy", "Terms", "Support"]) {
        await driver.findElement(By.xpath(`//div[@class='side-footer']/button[normalize-space()='${page}']`)).click();
        if (page === "Support") await shows("You're running Tickwell 0.8.0.");
        await shot(`${tag}-info-${page.toLowerCase()}`);
        await click("Done");
      }
      await js("document.querySelector('.side-footer .dot-anchor').click()");
      await shows("Tickwell 0.8.0");
      await shot(`${tag}-settings-top`);
      await reveal("Sync between devices");
      await shot(`${tag}-settings-sync-waiting`);

      // Updates: the version feed down and the updater up, then the reverse.
      maker.served.version = { status: 503, body: "", cors: true };
      maker.served.release.status = 503;
      await click("Check now");
      await shows("Couldn't reach the update server.");
      await reveal("Updates");
      await shot(`${tag}-settings-update-error`);
      maker.served.version = {
        status: 200,
        body: JSON.stringify({ version: "0.10.0", notes: "A long line of release notes that wraps over more than one line in the box. ".repeat(3) }),
        cors: true,
      };
      await click("Check now");
      await shows("Version 0.10.0 is available");
      await reveal("Updates");
      await shot(`${tag}-settings-update-by-hand`);
      maker.served.release.status = 200;
      await click("Check now");
      await shows("Version 0.9.0 is available");
      await click("Download & install");
      await shows("Downloading… 50%");
      await reveal("Updates");
      await shot(`${tag}-settings-update-progress`);

      // The hotkey: recording, then a key without a modifier.
      await click("Change");
      await reveal("Quick-capture hotkey");
      await shot(`${tag}-settings-hotkey-recording`);
      await driver.actions().sendKeys("k").perform();
      await shows("Hold Ctrl, Alt or Shift and press a key.");
      await shot(`${tag}-settings-hotkey-error`);
      await driver.actions().keyDown(Key.SHIFT).sendKeys("j").keyUp(Key.SHIFT).perform();
      await shows("With only Shift, that key would stop typing in every other app.");
      await shot(`${tag}-settings-hotkey-shift`);
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await js("document.querySelector('.settings-body').scrollTop = 1e6");
      await shot(`${tag}-settings-bottom`);
      await stopApp();
      driver = null;

    }
  }
} finally {
  await stopApp();
  maker.stop();
  desktop.stop();
  xdg.remove();
}
console.log(out);
