import { expect, it } from "vitest";
import { act } from "@testing-library/react";

it("applies the theme before the first frame is drawn", async () => {
  localStorage.setItem("tickwell-theme-v1", "dark");
  const root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
  let themeAtFirstContent: string | null | undefined;
  new MutationObserver((_, observer) => {
    themeAtFirstContent = document.documentElement.getAttribute("data-theme");
    observer.disconnect();
  }).observe(root, { childList: true });

  await act(async () => {
    await import("./main");
  });
  expect(root.childElementCount).toBeGreaterThan(0);
  expect(themeAtFirstContent).toBe("dark");
}, 30_000); // the first import transforms the whole app, which is slow on a busy machine
