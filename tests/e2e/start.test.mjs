// Fatal start-up failures: one line on the error output, exit code 101, no window.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop;

h.desktopForFile((d) => (desktop = d));

test("a configuration that cannot be built prints its one line and exits 101 without a window", async () => {
  const xdg = h.makeXdg();
  try {
    // Test builds only: the version constant replaced by one that is not a semantic version.
    const app = h.launchApp(desktop, xdg, { env: { TICKWELL_TEST_CONFIG_VERSION: "0.8" } });
    const { code } = await app.exited;
    assert.equal(code, 101);
    const lines = app.output().trim().split("\n");
    assert.equal(lines.length, 1, app.output());
    assert.match(lines[0], /^failed to build the application configuration: invalid version 0\.8/);
    assert.equal((await h.xdo(desktop.display, "search", "--name", "^Tickwell$").catch(() => "")).trim(), "");
  } finally {
    xdg.remove();
  }
});
