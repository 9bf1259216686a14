// Updates from the "Data & updates" dialog, end to end. The maker's site is one
// loopback HTTPS server reached through a test proxy under its built-in name
// (updates.example.com): the updater fetches its release feed and the package
// there (trusting the test CA through TICKWELL_TEST_CA), and the pages fetch the
// version feed there (the web view accepts the test certificate for that host
// through TICKWELL_TEST_WEB_CERT). The server answers the version feed with the
// CORS header the pages' origin needs.
//
// One app run, in order: the start-up dot from the version feed; no check with the
// switch off; the updater's feed down and "Get the update" opening the download
// page; then "Check now", "Download & install" with its progress, and the restart
// into the new version.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { connect, createServer } from "node:net";
import { join } from "node:path";
import { Builder, By } from "selenium-webdriver";
import * as h from "./harness.mjs";

const SITE_HOST = new URL(process.env.TICKWELL_SITE || "https://updates.example.com").host;
const site = `https://${SITE_HOST}`;

let desktop, xdg, recorder, app, inspectorPort, feedServer, proxy;
const work = {};
const requests = [];
const served = {
  version: { status: 200, body: JSON.stringify({ version: "0.9.0" }), cors: true },
  release: { status: 503, body: "down for maintenance" },
};
let releaseGate = null; // resolves to let the package's second half go

const sh = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "ignore"] });

function freePort() {
  return new Promise((resolvePort, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolvePort(port));
    });
    s.on("error", reject);
  });
}

function makeCertificates(dir) {
  mkdirSync(dir);
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  sh("openssl", ["req", "-x509", ...ec, "-keyout", join(dir, "ca.key"), "-out", join(dir, "ca.pem"), "-days", "2",
    "-subj", "/CN=Tickwell Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"]);
  sh("openssl", ["req", "-new", ...ec, "-keyout", join(dir, "server.key"), "-out", join(dir, "server.csr"), "-subj", `/CN=${SITE_HOST}`]);
  writeFileSync(join(dir, "server.ext"), `subjectAltName=DNS:${SITE_HOST.split(":")[0]}\nextendedKeyUsage=serverAuth\n`);
  sh("openssl", ["x509", "-req", "-in", join(dir, "server.csr"), "-CA", join(dir, "ca.pem"), "-CAkey", join(dir, "ca.key"),
    "-CAcreateserial", "-out", join(dir, "server.pem"), "-days", "2", "-extfile", join(dir, "server.ext")]);
}

/** The maker's site: the version feed (with CORS for the app's pages), the release feed and the package. */
function site_handler(req, res) {
  const path = new URL(req.url, site).pathname;
  requests.push(path);
  if (path === "/version.json") {
    const cors = served.version.cors ? { "Access-Control-Allow-Origin": "*" } : {};
    res.writeHead(served.version.status, { "Content-Type": "application/json", ...cors });
    return res.end(served.version.body);
  }
  if (path === "/downloads/latest.json") {
    res.writeHead(served.release.status, { "Content-Type": "application/json" });
    return res.end(served.release.body);
  }
  if (path === "/downloads/tickwell-0.9.0") {
    const bytes = readFileSync(work.next);
    const half = Math.floor(bytes.length / 2);
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": String(bytes.length) });
    res.write(bytes.subarray(0, half));
    return void releaseGate.promise.then(() => res.end(bytes.subarray(half)));
  }
  res.writeHead(404);
  res.end();
}

// A WebKitWebDriver attached to the running app through its inspector port, so that a
// new session can attach again after the restart. { driver, quit(), detach() }
async function attachDriver() {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", `--target=127.0.0.1:${inspectorPort}`], {
    env: h.appEnv(desktop, xdg),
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
    await h.waitFor("the web driver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: "tickwell" }).build();
    await h.waitFor("the workspace", () => driver.executeScript("return !!window.__TICKWELL__ && !!document.querySelector('.app-shell')"));
    return { driver, quit: () => quit(driver), detach };
  } catch (error) {
    await quit();
    throw error;
  }
}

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
  sh("minisign", ["-G", "-W", "-p", work.publicKey, "-s", work.secretKey]);
  const certs = join(xdg.base, "certs");
  makeCertificates(certs);

  feedServer = createHttpsServer({ cert: readFileSync(join(certs, "server.pem")), key: readFileSync(join(certs, "server.key")) }, site_handler);
  await new Promise((r) => feedServer.listen(0, "127.0.0.1", r));
  // Every CONNECT goes to the site, whatever host it names.
  proxy = createHttpServer((req, res) => {
    res.writeHead(405);
    res.end();
  });
  proxy.on("connect", (req, socket, head) => {
    const upstream = connect(feedServer.address().port, "127.0.0.1", () => {
      socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
  });
  await new Promise((r) => proxy.listen(0, "127.0.0.1", r));

  inspectorPort = await freePort();
  app = spawn(work.exe, ["--automation"], {
    env: h.appEnv(desktop, xdg, {
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      https_proxy: `http://127.0.0.1:${proxy.address().port}`,
      no_proxy: "127.0.0.1,localhost",
      TICKWELL_TEST_UPDATE_ENDPOINT: `${site}/downloads/latest.json`,
      TICKWELL_TEST_UPDATE_PUBKEY: readFileSync(work.publicKey).toString("base64"),
      TICKWELL_TEST_CA: join(certs, "ca.pem"),
      TICKWELL_TEST_WEB_CERT: join(certs, "server.pem"),
      TICKWELL_TEST_WEB_HOST: SITE_HOST.split(":")[0],
    }),
    stdio: ["ignore", "ignore", "inherit"],
  });
});

after(async () => {
  releaseGate?.resolve();
  app?.kill("SIGKILL");
  proxy?.close();
  feedServer?.closeAllConnections?.();
  feedServer?.close();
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
const feedReads = () => requests.filter((p) => p === "/version.json").length;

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
    served.version.cors = false;
    await click(driver, "Check now");
    await shows(driver, "Couldn't reach the update server. Check your connection and try again.");
    served.version.cors = true;
    await click(driver, "Check now");
    await shows(driver, "Version 0.9.0 is available (you have 0.8.0).");
    await click(driver, "Get the update");
    await h.waitFor("the download page", () => recorder.opened().includes(`${site}/download`));

    // The release is published: "Check now" offers it in the app.
    const feed = execFileSync(join(h.root, "tools/sign-release"), [
      "-s", work.secretKey, "-n", "Calmer and faster", "-p", "linux-x86_64", work.next, "0.9.0", `${site}/downloads/tickwell-0.9.0`,
    ]).toString();
    served.release = { status: 200, body: feed };
    let release;
    releaseGate = { promise: new Promise((r) => (release = r)), resolve: () => release() };
    await click(driver, "Check now");
    await shows(driver, "Calmer and faster");
    const installedInode = statSync(work.exe).ino;
    await click(driver, "Download & install");
    // Half the package has arrived; the rest waits for the gate.
    await shows(driver, "Downloading… 50%");
    assert.equal(await driver.executeScript("return document.querySelector('.update-progress .bar > div').style.width"), "50%");
    releaseGate.resolve();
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
