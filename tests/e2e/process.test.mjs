// The pages' process commands: restart starts the program anew in place of the
// running one; exit ends it.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop;

h.desktopForFile((d) => (desktop = d));

test("restart replaces the process with a fresh start; exit ends it", async () => {
  const xdg = h.makeXdg();
  let session = await h.startDriver(desktop, xdg);
  try {
    const pid = session.appPid;
    const before = h.childPids(pid);
    assert.ok(before.length > 0);
    // The driver may lose the page before the script returns: the process is replaced.
    await session.driver.executeScript(`window.__TICKWELL__.invoke("plugin:process|restart")`).catch(() => {});
    // Same process id, a new program image: new web engine processes and a window again.
    await h.waitFor("the restarted program's window", async () => {
      const now = h.childPids(pid);
      const id = await h.mainWindowId(desktop, pid);
      return now.length > 0 && !now.some((p) => before.includes(p)) && id && (await h.isViewable(desktop, id));
    });
    await session.quit();

    session = await h.startDriver(desktop, xdg);
    const exiting = session.appPid;
    await session.driver.executeScript(`window.__TICKWELL__.invoke("plugin:process|exit", { code: 0 })`).catch(() => {});
    await h.waitFor("the program to end", () => !h.isAlive(exiting));
  } finally {
    await session.quit();
    xdg.remove();
  }
});
