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

// The built page carries its style sheet in a <style> element ahead of its script, so
// its first paint waits for no request: requests to the app scheme are answered on the
// shell's main loop, which is busiest while the window starts. A sheet left linked still
// comes ahead of the script, so it is asked for first.
function inlineStyleSheet(): Plugin {
  const inlined = new Set<string>();
  return {
    name: "tickwell-inline-style-sheet",
    apply: "build",
    enforce: "post",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const script = html.match(/[ \t]*<script [^>]*type="module"[^>]*><\/script>\n/);
        const links = html.match(/[ \t]*<link rel="stylesheet"[^>]*>\n/g);
        if (!script || !links) return html;
        const styles: string[] = [];
        let page = html;
        for (const link of links) {
          page = page.replace(link, "");
          const file = link.match(/href="\/([^"]+)"/)?.[1];
          const asset = file ? ctx.bundle?.[file] : undefined;
          const text =
            asset?.type !== "asset"
              ? undefined
              : typeof asset.source === "string"
                ? asset.source
                : new TextDecoder().decode(asset.source);
          // A sheet not in the bundle, or whose text would end the element early, stays linked.
          if (text === undefined || /<\/style/i.test(text)) {
            styles.push(link);
            continue;
          }
          styles.push(`    <style>${text}</style>\n`);
          inlined.add(file!);
        }
        return page.replace(script[0], () => styles.join("") + script[0]);
      },
    },
    generateBundle(_, bundle) {
      for (const file of inlined) delete bundle[file];
    },
  };
}

// The shell embeds ../dist; the dev server is only for working on the pages.
export default defineConfig(({ mode }) => {
  const { site, supportAddress } = buildSettings(mode);
  return {
    plugins: [react(), inlineStyleSheet()],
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
