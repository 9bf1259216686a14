// The editing handlers as wired into App, on the in-memory sample workspace
// (outside the shell App loads at once and saves nothing).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import App from "../App";

let confirmAnswer = true;
beforeEach(() => {
  confirmAnswer = true;
  vi.spyOn(window, "confirm").mockImplementation(() => confirmAnswer);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const rows = () => [...document.querySelectorAll<HTMLElement>(".task-panel article")];
const rowTitles = () => rows().map((r) => r.querySelector("b")!.textContent);
const heading = () => document.querySelector(".title-row h1")!.textContent;
const key = (k: string, target: Element = document.body) => fireEvent.keyDown(target, { key: k });
const composerTitle = () => document.querySelector<HTMLInputElement>(".composer input");

function deleteSampleProject() {
  fireEvent.click(screen.getByText("Getting started", { selector: "aside b" }));
  fireEvent.click(document.querySelector(".title-row .menu-wrap button")!);
  fireEvent.click(screen.getByText("Delete project"));
}

describe("ticking off", () => {
  it("two clicks before a re-render: on two tasks both stay, on one task they cancel out", () => {
    render(<App />);
    const [a, b, c] = rows().map((r) => r.querySelector(".check")!);
    // One act: the second handler runs with the first render's props, before React re-renders.
    act(() => {
      fireEvent.click(a);
      fireEvent.click(b);
    });
    expect(rows().filter((r) => r.classList.contains("done")).length).toBe(2);
    act(() => {
      fireEvent.click(c);
      fireEvent.click(c);
    });
    expect(rows().filter((r) => r.classList.contains("done")).length).toBe(2);
  });

  it("shows the Done pop for 650 ms on completion only", () => {
    vi.useFakeTimers();
    render(<App />);
    fireEvent.click(rows()[0].querySelector(".check")!);
    expect(document.querySelectorAll(".done-pop").length).toBe(1);
    act(() => vi.advanceTimersByTime(640));
    expect(document.querySelectorAll(".done-pop").length).toBe(1);
    act(() => vi.advanceTimersByTime(20));
    expect(document.querySelectorAll(".done-pop").length).toBe(0);
    const reopened = rows().find((r) => r.classList.contains("done"))!;
    fireEvent.click(reopened.querySelector(".check")!);
    expect(document.querySelectorAll(".done-pop").length).toBe(0);
  });
});

describe("composer", () => {
  it("blank titles add nothing; a task goes first and the fields clear", () => {
    render(<App />);
    key("n");
    expect(document.activeElement).toBe(composerTitle());
    fireEvent.change(composerTitle()!, { target: { value: "   " } });
    fireEvent.submit(document.querySelector(".composer")!);
    expect(rows().length).toBe(4);
    fireEvent.change(composerTitle()!, { target: { value: "  Water plants " } });
    fireEvent.submit(document.querySelector(".composer")!);
    expect(composerTitle()).toBeNull();
    expect(rows().length).toBe(5);
    expect(screen.getByText("Water plants", { selector: "article b" })).toBeTruthy();
    key("n");
    expect(composerTitle()!.value).toBe("");
  });

  it("without projects asks for one; cancelling keeps the text, creating files the task there", () => {
    render(<App />);
    deleteSampleProject();
    expect(heading()).toBe("All tasks");
    key("n");
    fireEvent.change(composerTitle()!, { target: { value: "Plan trip" } });
    fireEvent.submit(document.querySelector(".composer")!);
    expect(document.querySelector(".modal-head small")!.textContent).toBe("New project");
    fireEvent.click(screen.getByText("Cancel", { selector: ".modal button" }));
    expect(document.querySelector(".modal")).toBeNull();
    expect(composerTitle()!.value).toBe("Plan trip");
    expect(rows().length).toBe(0);

    fireEvent.submit(document.querySelector(".composer")!);
    fireEvent.change(screen.getByPlaceholderText("e.g. Client launch"), { target: { value: " Holiday " } });
    fireEvent.submit(document.querySelector(".modal")!);
    expect(heading()).toBe("Holiday");
    expect(rowTitles()).toEqual(["Plan trip"]);
    expect(composerTitle()).toBeNull();
  });

  it("keeps its text through Escape, and Escape closes a dialog before the composer", () => {
    render(<App />);
    key("n");
    fireEvent.change(composerTitle()!, { target: { value: "draft" } });
    fireEvent.click(rows()[1].querySelector(".task-body")!);
    expect(document.querySelector(".modal")).not.toBeNull();
    key("Escape", document.activeElement!);
    expect(document.querySelector(".modal")).toBeNull();
    expect(composerTitle()!.value).toBe("draft");
    key("Escape");
    expect(composerTitle()).toBeNull();
    key("n");
    expect(composerTitle()!.value).toBe("draft");
  });
});

describe("dialogs and menus", () => {
  it("task dialog: blank title does not save; delete declined keeps it open", () => {
    render(<App />);
    fireEvent.click(rows()[0].querySelector(".task-body")!);
    const title = screen.getByDisplayValue(rowTitles()[0]!);
    fireEvent.change(title, { target: { value: "  " } });
    fireEvent.submit(document.querySelector(".modal")!);
    expect(document.querySelector(".modal")).not.toBeNull();
    confirmAnswer = false;
    fireEvent.click(screen.getByText("Delete"));
    expect(window.confirm).toHaveBeenCalledWith(`Delete \u201c${rowTitles()[0]}\u201d?`);
    expect(document.querySelector(".modal")).not.toBeNull();
    expect(rows().length).toBe(4);
  });

  it("after duplicating, P offers the colour for the new number of projects", () => {
    render(<App />);
    fireEvent.click(screen.getByText("Getting started", { selector: "aside b" }));
    fireEvent.click(document.querySelector(".title-row .menu-wrap button")!);
    fireEvent.click(screen.getByText("Duplicate project"));
    expect(heading()).toBe("Getting started copy");
    key("p");
    const chosen = document.querySelector<HTMLElement>(".colors .selected")!;
    expect(chosen.style.background).toBe("rgb(50, 169, 129)"); // third colour, for two projects
  });

  it("a press outside every menu-wrap closes the menus; inside it does not", () => {
    render(<App />);
    fireEvent.click(document.querySelector(".sort-btn")!);
    fireEvent.mouseDown(document.querySelector(".sort-menu")!);
    expect(document.querySelector(".sort-menu")).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(document.querySelector(".sort-menu")).toBeNull();
  });
});
