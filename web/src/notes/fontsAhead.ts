import { afterNextFrame } from "./frames";

// The notes faces shown under a chosen project's heading set text in sizes that
// nothing on the first screen uses. The web view builds a font's size the first
// time it lays one out, at tens of milliseconds each, and the first project
// chosen would wait for that. Laying the faces out once, hidden, while idle
// builds those sizes ahead; nothing stays in the page.
const FACES = [
  { className: "notes-summary", html: "<b>Notes</b><span>1 entry</span>" },
  { className: "notes-add", html: "Add project notes" },
];
const IDLE_MS = 300;

/** Lays the notes faces out once, shortly after the next frame. Returns the cancel. */
export function layOutNotesFacesAhead(): () => void {
  let timer = 0;
  const cancelFrame = afterNextFrame(() => {
    timer = window.setTimeout(() => {
      const box = document.createElement("div");
      box.setAttribute("aria-hidden", "true");
      box.style.cssText = "position:absolute;top:0;left:-10000px;width:600px;visibility:hidden;pointer-events:none";
      for (const face of FACES) {
        const button = document.createElement("button");
        button.type = "button";
        button.tabIndex = -1;
        button.className = face.className;
        button.innerHTML = face.html;
        box.append(button);
      }
      document.body.append(box);
      void box.offsetHeight;
      box.remove();
    }, IDLE_MS);
  });
  return () => {
    cancelFrame();
    window.clearTimeout(timer);
  };
}
