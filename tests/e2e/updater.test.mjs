// Signed in-app update, end to end: a copy of the 0.8.0 test build checks a
// loopback HTTPS feed (test CA, trusted only through the test build's
// TICKWELL_TEST_CA), downloads and installs a signed 0.9.0 build over itself
// and restarts into it.
//
// The app is started by this test with the web inspector on a known port, and
// the web driver attaches to it (--target), so that a new session can attach to
// the same process again after it has restarted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync, readlinkSync, readdirSync } from "node:fs";
import { join } from "node:path";
import * as h from "./harness.mjs";

let desktop, xdg, server, app, inspectorPort;
let appOutput = "";
const work = {};
const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");

const freePort = h.freePort;

const sh = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "ignore"] });

const attachDriver = () =>
  h.attachDriver(desktop, xdg, inspectorPort, "return !!window.__TICKWELL__ && document.readyState === 'complete'");

// Serves `feed` as the release feed.
function publish(feed) {
  writeFileSync(join(work.www, "downloads", "latest.json"), typeof feed === "string" ? feed : JSON.stringify(feed));
}

function signedFeed(file, version) {
  const out = sh(join(h.root, "tools/sign-release"), [
    "-s", work.secretKey, "-n", `Tickwell ${version}`, "-p", "linux-x86_64",
    file, version, `https://127.0.0.1:${server.port}/downloads/${file.split("/").pop()}`,
  ]);
  return JSON.parse(out.toString());
}

before(async () => {
  desktop = await h.startDesktop();
  xdg = h.makeXdg();
  work.base = xdg.base;
  work.bin = join(xdg.base, "opt", "tickwell");
  work.exe = join(work.bin, "tickwell");
  work.www = join(xdg.base, "www");
  mkdirSync(work.bin, { recursive: true });
  mkdirSync(join(work.www, "downloads"), { recursive: true });

  // The installed 0.8.0 test build, and a 0.9.0 build: the same program with its version text changed.
  copyFileSync(h.appBinary, work.exe);
  chmodSync(work.exe, 0o755);
  const bytes = readFileSync(h.appBinary);
  const at = bytes.indexOf("0.8.0");
  assert.ok(at > 0 && bytes.indexOf("0.8.0", at + 1) < 0, "the build holds its version text once");
  bytes.write("0.9.0", at, "latin1");
  work.next = join(work.www, "downloads", "tickwell-0.9.0");
  writeFileSync(work.next, bytes);
  bytes[bytes.length - 100] ^= 0x01;
  work.flipped = join(work.www, "downloads", "flipped");
  writeFileSync(work.flipped, bytes);

  // The signing key and the test CA are made here, for this run only.
  work.secretKey = join(xdg.base, "release.key");
  work.publicKey = join(xdg.base, "release.pub");
  sh("minisign", ["-G", "-W", "-p", work.publicKey, "-s", work.secretKey]);
  const ca = join(xdg.base, "ca");
  mkdirSync(ca);
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  sh("openssl", ["req", "-x509", ...ec, "-keyout", join(ca, "ca.key"), "-out", join(ca, "ca.pem"), "-days", "2",
    "-subj", "/CN=Tickwell Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"]);
  sh("openssl", ["req", "-new", ...ec, "-keyout", join(ca, "server.key"), "-out", join(ca, "server.csr"), "-subj", "/CN=127.0.0.1"]);
  writeFileSync(join(ca, "server.ext"), "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  sh("openssl", ["x509", "-req", "-in", join(ca, "server.csr"), "-CA", join(ca, "ca.pem"), "-CAkey", join(ca, "ca.key"),
    "-CAcreateserial", "-out", join(ca, "server.pem"), "-days", "2", "-extfile", join(ca, "server.ext")]);

  const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const serverProcess = spawn(python, [join(h.root, "tests/shell/data/updater/https_server.py"), work.www, join(ca, "server.pem"), join(ca, "server.key")], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const port = await new Promise((resolvePort, reject) => {
    let text = "";
    serverProcess.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolvePort(Number(text.split(" ")[0]));
    });
    serverProcess.on("exit", (code) => reject(new Error(`the feed server exited (${code})`)));
  });
  server = { port, stop: () => serverProcess.kill("SIGKILL") };

  inspectorPort = await freePort();
  app = spawn(work.exe, ["--automation"], {
    env: h.appEnv(desktop, xdg, {
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      TICKWELL_TEST_UPDATE_ENDPOINT: `https://127.0.0.1:${port}/downloads/latest.json`,
      TICKWELL_TEST_UPDATE_PUBKEY: readFileSync(work.publicKey).toString("base64"),
      TICKWELL_TEST_CA: join(ca, "ca.pem"),
    }),
    stdio: ["ignore", "ignore", "pipe"],
  });
  app.stderr.on("data", (d) => (appOutput += d));
});

after(async () => {
  app?.kill("SIGKILL");
  server?.stop();
  desktop?.stop();
  xdg?.remove();
});

const invoke = (driver, cmd, args = {}) => h.callBridge(driver, cmd, args);

// download_and_install with a channel: { ok, value | error, messages }.
function downloadAndInstall(driver, rid) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const messages = [];
     const onEvent = new window.__TICKWELL__.Channel();
     onEvent.onmessage = (m) => messages.push(m);
     window.__TICKWELL__.invoke("plugin:updater|download_and_install", { onEvent, rid: arguments[0] }).then(
       (value) => done({ ok: true, value, messages }),
       (error) => done({ ok: false, error: String(error), messages }));`,
    rid,
  );
}

test("0.8.0 finds, verifies and installs the signed 0.9.0 build, then restarts into it", async () => {
  const before = sha256(work.exe);
  let session = await attachDriver();
  try {
    const { driver } = session;
    assert.deepEqual(await invoke(driver, "plugin:app|version"), { ok: true, value: "0.8.0" });

    // Not newer: no update.
    publish(signedFeed(work.next, "0.8.0"));
    assert.deepEqual(await invoke(driver, "plugin:updater|check"), { ok: true, value: null });

    // A package with one byte flipped is refused and nothing changes.
    const tampered = signedFeed(work.next, "0.9.0");
    tampered.platforms["linux-x86_64"].url = `https://127.0.0.1:${server.port}/downloads/flipped`;
    publish(tampered);
    const bad = await invoke(driver, "plugin:updater|check");
    assert.equal(bad.ok, true);
    const refused = await downloadAndInstall(driver, bad.value.rid);
    assert.equal(refused.ok, false);
    assert.match(refused.error, /signature does not match/);
    assert.equal(sha256(work.exe), before);
    assert.deepEqual(readdirSync(work.bin), ["tickwell"]);
    assert.deepEqual(await invoke(driver, "plugin:resources|close", { rid: bad.value.rid }), { ok: true, value: null });

    // The real thing.
    publish(signedFeed(work.next, "0.9.0"));
    const found = await invoke(driver, "plugin:updater|check");
    assert.equal(found.ok, true, found.error);
    const update = found.value;
    assert.equal(update.currentVersion, "0.8.0");
    assert.equal(update.version, "0.9.0");
    assert.equal(update.body, "Tickwell 0.9.0");
    assert.match(update.date, /^\d{4}-\d\d-\d\dT/);
    assert.equal(update.rawJson.version, "0.9.0");
    assert.equal(typeof update.rid, "number");

    const installed = await downloadAndInstall(driver, update.rid);
    assert.equal(installed.ok, true, installed.error);
    const { messages } = installed;
    const size = readFileSync(work.next).length;
    assert.deepEqual(messages[0], { event: "Started", data: { contentLength: size } });
    assert.deepEqual(messages.at(-1), { event: "Finished" });
    const progress = messages.slice(1, -1);
    assert.ok(progress.length > 1);
    assert.ok(progress.every((m) => m.event === "Progress"));
    assert.equal(progress.reduce((sum, m) => sum + m.data.chunkLength, 0), size);

    assert.equal(sha256(work.exe), sha256(work.next));
    assert.deepEqual(readdirSync(work.bin), ["tickwell"]);
    // The running image is the old file, now unlinked.
    assert.equal(readlinkSync(`/proc/${app.pid}/exe`), `${work.exe} (deleted)`);

    // Restart: the call never answers; the process starts the new file.
    invoke(driver, "plugin:process|restart").catch(() => {});
    await h.waitFor("the restarted process to run the new file", () => readlinkSync(`/proc/${app.pid}/exe`) === work.exe, {
      timeout: 30000,
    });
  } catch (error) {
    await session.quit();
    throw error;
  }
  session.detach();
  session = await h.waitFor("a driver session on the restarted app", () => attachDriver().catch(() => null), { timeout: 60000 });
  try {
    assert.deepEqual(await invoke(session.driver, "plugin:app|version"), { ok: true, value: "0.9.0" });
  } finally {
    await session.quit();
  }
  // Neither image printed anything, the toolkit included.
  assert.equal(h.ownOutput(appOutput), "");
});
