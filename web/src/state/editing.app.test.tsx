// The editing handlers as wired into App, on the in-memory sample workspace
// (outside the shell App loads at once and saves nothing).
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import App from "../App";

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
const question = () => document.querySelector<HTMLElement>("[role=alertdialog]");
const answer = (label: "Cancel" | string) =>
  fireEvent.click([...question()!.querySelectorAll("button")].find((b) => b.textContent === label)!);

function deleteSampleProject() {
  fireEvent.click(screen.getByText("Getting started", { selector: "aside b" }));
  fireEvent.click(document.querySelector(".title-row .menu-wrap button")!);
  fireEvent.click(screen.getByText("Delete project"));
  answer("Delete project");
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
    const [first, ...rest] = rowTitles();
    const del = screen.getByText("Delete");
    del.focus();
    fireEvent.click(del);
    expect(question()!.textContent).toContain(`Delete \u201c${first}\u201d?`);
    expect(document.activeElement!.textContent).toBe("Cancel"); // the safe answer is the default
    key("n", document.activeElement!);
    expect(composerTitle()).toBeNull(); // the page's keys rest under the question
    key("Escape", document.activeElement!);
    expect(question()).toBeNull();
    expect(document.querySelector(".modal")).not.toBeNull();
    expect(document.activeElement).toBe(del);
    expect(rows().length).toBe(4);

    fireEvent.click(del);
    answer("Delete task");
    expect(document.querySelector(".modal, [role=alertdialog]")).toBeNull();
    expect(rowTitles()).toEqual(rest);
  });

  it("the questions' no keeps the project menu open; clearing removes the completed tasks counted when asked", () => {
    vi.useFakeTimers(); // the "Done" pops' timers go with the test
    render(<App />);
    fireEvent.click(screen.getByText("Getting started", { selector: "aside b" }));
    fireEvent.click(document.querySelector(".title-row .menu-wrap button")!);
    fireEvent.click(screen.getByText("Delete project"));
    expect(question()!.textContent).toContain("Delete \u201cGetting started\u201d and all its tasks?");
    fireEvent.mouseDown(question()!.querySelector("button")!);
    answer("Cancel");
    expect(document.querySelector(".title-row .menu")).not.toBeNull();
    expect(heading()).toBe("Getting started");

    fireEvent.click(rows()[0].querySelector(".check")!);
    fireEvent.click(screen.getByText("Clear completed"));
    expect(question()!.textContent).toContain("Remove 1 completed task?");
    fireEvent.click(rows()[1].querySelector(".check")!); // behind the backdrop: a second one, not asked about
    answer("Remove");
    expect(rows().length).toBe(3);
    expect(rows().filter((r) => r.classList.contains("done")).length).toBe(1);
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
