import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import type { Note, Project } from "../model/types";
import { NotesPanel } from "./NotesPanel";
import { layOutNotesFacesAhead } from "./fontsAhead";

const project: Project = { id: "p1", name: "Garden", description: "", notes: "", color: "#ff6b4a", createdAt: "2026-01-01T00:00:00.000Z" };
const note: Note = { id: "n1", projectId: "p1", title: "", body: "Soil", createdAt: "2026-03-04T10:00:00.000Z", updatedAt: "" };

/** The faces laid out ahead, as the page saw them while they were there. */
function runAhead(): { faces: string[][]; cancel: () => void } {
  const faces: string[][] = [];
  const seen = new MutationObserver((records) => {
    for (const r of records)
      for (const node of r.addedNodes)
        if (node instanceof HTMLElement) faces.push([...node.querySelectorAll("button")].map((b) => b.className));
  });
  seen.observe(document.body, { childList: true });
  const cancel = layOutNotesFacesAhead();
  return {
    faces,
    cancel: () => {
      cancel();
      seen.disconnect();
    },
  };
}

function drawnFace(notes: Note[]): string {
  const { container } = render(<NotesPanel project={project} notes={notes} onAdd={() => "x"} onUpdate={() => {}} onDelete={() => {}} />);
  const className = container.querySelector("button")!.className;
  cleanup();
  return className;
}

describe("notes faces laid out ahead", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("lays out the faces a project draws first, and leaves nothing in the page", async () => {
    vi.useFakeTimers();
    const before = document.body.innerHTML;
    const { faces, cancel } = runAhead();
    await vi.runAllTimersAsync();
    expect(faces).toHaveLength(1);
    // The collapsed face of a project with notes, and the add button of one without.
    expect(faces[0]).toEqual([drawnFace([note]), drawnFace([])]);
    expect(document.body.innerHTML).toBe(before);
    cancel();
  });

  it("does nothing once cancelled", async () => {
    vi.useFakeTimers();
    const { faces, cancel } = runAhead();
    cancel();
    await vi.runAllTimersAsync();
    expect(faces).toHaveLength(0);
  });
});
