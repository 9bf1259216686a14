import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/app.css";
import { initTheme } from "./theme/theme";
import App from "./App";

// Before the first render, so the first frame is already in the right theme.
initTheme();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
