import { describe, expect, it } from "vitest";
import { drawnColor, neutralColor, projectColors } from "./colors";

describe("drawnColor", () => {
  it("draws hex colours as they are", () => {
    for (const color of [...projectColors, "#3a7", "#7C6DF2", "#ABC"]) expect(drawnColor(color)).toBe(color);
  });

  it("draws anything else as the neutral grey", () => {
    const others = [
      "url(https://example.org/beacon)",
      "expression(alert(1))",
      "var(--x)",
      "red;background:url(https://example.org/b)",
      "#3a7;background:url(x)",
      " #3a7",
      "#3a7\n",
      "#12345",
      "#1234567",
      "#ggg",
      "red",
      "rgb(1, 2, 3)",
      "",
    ];
    for (const color of others) expect(drawnColor(color)).toBe(neutralColor);
  });
});
