// Links meant for a new window (target "_blank", or clicked with Ctrl or Shift)
// open in the system's handler instead of inside the app, for web, mail and
// telephone addresses.
(() => {
  "use strict";
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  document.addEventListener(
    "click",
    (event) => {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
      const target = event.target instanceof Element ? event.target : null;
      const link = target && /** @type {HTMLAnchorElement | null} */ (target.closest("a[href]"));
      if (!link) return;
      const newWindow = link.target === "_blank" || event.ctrlKey || event.shiftKey;
      if (!newWindow) return;
      let url;
      try {
        url = new URL(link.href, document.baseURI);
      } catch {
        return;
      }
      if (!external.has(url.protocol)) return;
      event.preventDefault();
      window.__TICKWELL__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
    },
    true,
  );
})();
