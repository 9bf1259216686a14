// The maker's site for end-to-end tests: one loopback HTTPS server (certificate from
// a test CA made for this run) reached through a test proxy under the pages' built-in
// host name. Both the updater (curl) and the web view honour `https_proxy`; the
// updater trusts the test CA through TICKWELL_TEST_CA, the web view the server's
// certificate through TICKWELL_TEST_WEB_CERT/HOST (test builds only).
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { connect } from "node:net";
import { join } from "node:path";

export const siteHost = new URL(process.env.TICKWELL_SITE || "https://updates.example.com").host;
export const site = `https://${siteHost}`;
const hostName = siteHost.split(":")[0];

const sh = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "ignore"] });

function makeCertificates(dir) {
  mkdirSync(dir, { recursive: true });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  sh("openssl", ["req", "-x509", ...ec, "-keyout", join(dir, "ca.key"), "-out", join(dir, "ca.pem"), "-days", "2",
    "-subj", "/CN=Tickwell Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"]);
  sh("openssl", ["req", "-new", ...ec, "-keyout", join(dir, "server.key"), "-out", join(dir, "server.csr"), "-subj", `/CN=${hostName}`]);
  writeFileSync(join(dir, "server.ext"), `subjectAltName=DNS:${hostName}\nextendedKeyUsage=serverAuth\n`);
  sh("openssl", ["x509", "-req", "-in", join(dir, "server.csr"), "-CA", join(dir, "ca.pem"), "-CAkey", join(dir, "ca.key"),
    "-CAcreateserial", "-out", join(dir, "server.pem"), "-days", "2", "-extfile", join(dir, "server.ext")]);
}

/**
 * Starts the site in `dir`. It serves:
 *   /version.json           served.version { status, body, cors } (cors: the header the pages need)
 *   /downloads/latest.json  served.release { status, body }
 *   /downloads/<name>       served.files[name] (a path); with served.gate set, the second half
 *                           waits until served.gate.open() is called
 * Returns { served, requests, env, stop() }; `env` is what the app needs to reach it.
 */
export async function startSite(dir) {
  makeCertificates(dir);
  const served = {
    version: { status: 404, body: "", cors: true },
    release: { status: 404, body: "" },
    files: {},
    gate: null,
  };
  const requests = [];
  const handler = (req, res) => {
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
    const file = path.startsWith("/downloads/") && served.files[path.slice("/downloads/".length)];
    if (!file) {
      res.writeHead(404);
      return res.end();
    }
    const bytes = readFileSync(file);
    const half = Math.floor(bytes.length / 2);
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": String(bytes.length) });
    if (!served.gate) return res.end(bytes);
    res.write(bytes.subarray(0, half));
    served.gate.opened.then(() => res.end(bytes.subarray(half)));
  };
  const server = createHttpsServer({ cert: readFileSync(join(dir, "server.pem")), key: readFileSync(join(dir, "server.key")) }, handler);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));

  // Every CONNECT goes to the site, whatever host it names.
  const proxy = createHttpServer((req, res) => {
    res.writeHead(405);
    res.end();
  });
  proxy.on("connect", (req, socket, head) => {
    const upstream = connect(server.address().port, "127.0.0.1", () => {
      socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
  });
  await new Promise((r) => proxy.listen(0, "127.0.0.1", r));

  return {
    served,
    requests,
    /** Holds every package download at its half until `open()`. */
    holdDownloads() {
      let open;
      served.gate = { opened: new Promise((r) => (open = r)), open: () => open() };
      return served.gate;
    },
    env: {
      https_proxy: `http://127.0.0.1:${proxy.address().port}`,
      no_proxy: "127.0.0.1,localhost",
      TICKWELL_TEST_UPDATE_ENDPOINT: `${site}/downloads/latest.json`,
      TICKWELL_TEST_CA: join(dir, "ca.pem"),
      TICKWELL_TEST_WEB_CERT: join(dir, "server.pem"),
      TICKWELL_TEST_WEB_HOST: hostName,
    },
    stop() {
      served.gate?.open();
      proxy.close();
      server.closeAllConnections?.();
      server.close();
    },
  };
}
