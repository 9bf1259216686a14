/// <reference types="vitest/config" />
import { defineConfig, loadEnv, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// Build settings of the pages (environment variables at build time):
//   TICKWELL_SITE             the maker's site, https://<host>[:port], no path; the pages read
//                             /version.json there and link to /download and /changelog. Keep it
//                             on the host of the updater's feed (TICKWELL_UPDATE_ENDPOINT).
//   TICKWELL_SUPPORT_ADDRESS  the support e-mail address.
function buildSettings(mode: string) {
  const env = loadEnv(mode, ".", "TICKWELL_");
  const site = env.TICKWELL_SITE || "https://updates.example.com";
  const supportAddress = env.TICKWELL_SUPPORT_ADDRESS || "support@example.com";
  if (!/^https:\/\/[A-Za-z0-9.-]+(:[0-9]+)?$/.test(site)) {
    throw new Error(`TICKWELL_SITE must be https://<host>[:port] without a path, not ${site}`);
  }
  if (!/^[^\s@?&#/]+@[A-Za-z0-9.-]+$/.test(supportAddress)) {
    throw new Error(`TICKWELL_SUPPORT_ADDRESS is not an e-mail address: ${supportAddress}`);
  }
  return { site, supportAddress };
}

// The built page asks for its style sheet before its script: both come through the app
// scheme in the order asked for, and the first paint waits for the style sheet only.
function styleSheetFirst(): Plugin {
  return {
    name: "tickwell-style-sheet-first",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const script = html.match(/[ \t]*<script [^>]*type="module"[^>]*><\/script>\n/);
        const links = html.match(/[ \t]*<link rel="stylesheet"[^>]*>\n/g);
        if (!script || !links) return html;
        const styles = links.join("");
        const rest = links.reduce((page, link) => page.replace(link, ""), html);
        return rest.replace(script[0], () => styles + script[0]);
      },
    },
  };
}

// The shell embeds ../dist; the dev server is only for working on the pages.
export default defineConfig(({ mode }) => {
  const { site, supportAddress } = buildSettings(mode);
  return {
    plugins: [react(), styleSheetFirst()],
    clearScreen: false,
    define: {
      __TICKWELL_SITE__: JSON.stringify(site),
      __TICKWELL_SUPPORT_ADDRESS__: JSON.stringify(supportAddress),
    },
    server: { host: "127.0.0.1", port: 1420, strictPort: true },
    build: { outDir: "../dist", emptyOutDir: true, target: "es2022" },
    test: {
      environment: "jsdom",
      include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
      // jsdom renders of hundreds of entries pass 5 s on a busy two-core machine
      testTimeout: 20000,
    },
  };
});
