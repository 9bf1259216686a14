import { afterNextFrame } from "./frames";
import { formatNoteDate } from "./NotesPanel";

// The notes faces shown under a chosen project's heading set text in sizes that
// nothing on the first screen uses. The web view builds a font's size the first
// time it lays one out, at tens of milliseconds each, and the first project
// chosen would wait for that. Laying the faces out once, hidden, while idle
// builds those sizes ahead, with the characters the faces show, and the date
// format the summary uses; nothing stays in the page.
const IDLE_MS = 300;

function faces(): { className: string; parts: [string, string][] }[] {
  const date = formatNoteDate(new Date().toISOString());
  return [
    { className: "notes-summary", parts: [["b", "Notes"], ["span", `10 entries · last updated ${date}`]] },
    { className: "notes-add", parts: [["", "Add project notes"]] },
  ];
}

/** Lays the notes faces out once, shortly after the next frame. Returns the cancel. */
export function layOutNotesFacesAhead(): () => void {
  let timer = 0;
  const cancelFrame = afterNextFrame(() => {
    timer = window.setTimeout(() => {
      const box = document.createElement("div");
      box.setAttribute("aria-hidden", "true");
      box.style.cssText = "position:absolute;top:0;left:-10000px;width:600px;visibility:hidden;pointer-events:none";
      for (const face of faces()) {
        const button = document.createElement("button");
        button.type = "button";
        button.tabIndex = -1;
        button.className = face.className;
        for (const [tag, text] of face.parts) {
          if (tag === "") button.append(text);
          else button.append(Object.assign(document.createElement(tag), { textContent: text }));
        }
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
