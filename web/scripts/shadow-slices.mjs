// Writes the nine-slice shadow images of src/styles/shadows/ as the web view itself
// draws each box-shadow: the shadow of a transparent box is taken once on black and
// once on white, which gives every pixel's colour and coverage.
//
//   node web/scripts/shadow-slices.mjs      (TICKWELL_BIN: a build with automation)
//
// Each image is a box of 2 (radius + extent + offset) + 1 pixels a side, its middle
// row and column far enough from the corners to be the edges' own, with the
// shadow's extent around it; the style sheet slices it through that middle.
// Run again when a shadow below changes.
import { writeFileSync, mkdirSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import * as h from "../../tests/e2e/harness.mjs";
import { decodePng as decode } from "../../tests/e2e/png.mjs";

const out = join(dirname(fileURLToPath(import.meta.url)), "../src/styles/shadows");

// name: [border radius, y offset, blur, colour], as the style sheet had them.
const shadows = {
  card: [13, 3, 12, "#1a232f09"],
  panel: [14, 6, 20, "#1b263509"],
  note: [12, 3, 12, "#1a232f12"],
};

/** Twice the blur: well past where the engine's blur fades out. */
const extentOf = (blur) => 2 * blur;

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function encodeRgba(width, height, rgba) {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const desktop = await h.startDesktop();
const xdg = h.makeXdg();
const session = await h.startDriver(desktop, xdg);
const { driver } = session;
try {
  mkdirSync(out, { recursive: true });
  for (const [name, [radius, offset, blur, colour]] of Object.entries(shadows)) {
    const extent = extentOf(blur);
    const half = radius + extent + offset;
    const box = 2 * half + 1;
    const size = box + 2 * extent;
    const take = async (background) => {
      await driver.executeScript(
        `document.getElementById("shadow-slice")?.remove();
         const stage = document.createElement("div");
         stage.id = "shadow-slice";
         stage.style.cssText = "position:fixed;inset:0;z-index:100000;background:" + arguments[0];
         const box = document.createElement("div");
         box.style.cssText = "position:absolute;left:" + arguments[1] + "px;top:" + arguments[1] + "px;width:" + arguments[2] +
           "px;height:" + arguments[2] + "px;border-radius:" + arguments[3] + "px;box-shadow:0 " + arguments[4] + "px " + arguments[5] + "px " + arguments[6];
         stage.append(box);
         document.body.append(stage);`,
        background,
        extent,
        box,
        radius,
        offset,
        blur,
        colour,
      );
      await driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
      return decode(Buffer.from(await driver.takeScreenshot(), "base64"));
    };
    const black = await take("#000");
    const white = await take("#fff");
    if (black.width < size || black.height < size) throw new Error("the window is too small for " + name);
    const rgba = Buffer.alloc(size * size * 4);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const k = black.at(x, y);
        const w = white.at(x, y);
        const alpha = 255 - (w[0] - k[0] + w[1] - k[1] + w[2] - k[2]) / 3;
        const i = (y * size + x) * 4;
        if (alpha > 0) for (let c = 0; c < 3; c++) rgba[i + c] = Math.min(255, Math.round((k[c] * 255) / alpha));
        rgba[i + 3] = Math.max(0, Math.round(alpha));
      }
    }
    let edge = 0;
    for (let i = 0; i < size; i++) for (const [x, y] of [[i, 0], [i, size - 1], [0, i], [size - 1, i]]) edge = Math.max(edge, rgba[(y * size + x) * 4 + 3]);
    if (edge > 0) throw new Error(`${name}: the shadow reaches the image's edge`);
    // Cut to what the shadow covers: the less it reaches out, the less it adds to what scrolls.
    let [x0, y0, x1, y1] = [size, size, -1, -1];
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        if (rgba[(y * size + x) * 4 + 3] === 0) continue;
        [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
      }
    }
    const [w, ht] = [x1 - x0 + 1, y1 - y0 + 1];
    const cut = Buffer.alloc(w * ht * 4);
    for (let y = 0; y < ht; y++) rgba.copy(cut, y * w * 4, ((y + y0) * size + x0) * 4, ((y + y0) * size + x1 + 1) * 4);
    writeFileSync(join(out, `${name}.png`), encodeRgba(w, ht, cut));
    const outset = [extent - y0, x1 + 1 - extent - box, y1 + 1 - extent - box, extent - x0]; // top right bottom left
    console.log(`${name}: ${w} x ${ht} px; outset ${outset.join(" ")}; slices ${outset.map((o) => o + half).join(" ")}`);
  }
} finally {
  await session.quit();
  desktop.stop();
  xdg.remove();
}
