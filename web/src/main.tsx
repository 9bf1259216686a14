import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

function Alive() {
  return <main className="alive">Tickwell</main>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Alive />
  </StrictMode>,
);
