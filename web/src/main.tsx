import { StrictMode } from "react";
import { hydrateRoot } from "react-dom/client";
import "./styles/app.css";
import { initTheme } from "./theme/theme";
import App from "./App";

function start() {
  // Before the first render, so the first frame is already in the right theme.
  initTheme();
  // index.html already holds the loading screen as App first renders it: React takes those
  // nodes over instead of replacing them, which would lay out and paint the window again.
  hydrateRoot(
    document.getElementById("root")!,
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// The script loads without holding up the document, so it may run before the body is parsed.
if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", start, { once: true });
} else {
  start();
}
