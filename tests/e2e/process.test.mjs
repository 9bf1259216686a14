// The pages' process commands: restart starts the program anew in place of the
// running one; exit ends it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import * as h from "./harness.mjs";

let desktop;

before(async () => {
  desktop = await h.startDesktop();
});

after(() => {
  h.stopAll();
  desktop?.stop();
});

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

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
    await h.waitFor("the program to end", () => !alive(exiting));
  } finally {
    await session.quit();
    xdg.remove();
  }
});
