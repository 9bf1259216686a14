import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { Project, Task } from "../../model/types";
import { ProjectDialog } from "./ProjectDialog";
import { TaskComposer } from "./TaskComposer";
import { TaskDialog } from "./TaskDialog";

afterEach(cleanup);

const T0 = "2026-01-01T00:00:00.000Z";
const projects: Project[] = [
  { id: "p1", name: "Home", description: "", color: "#ff6b4a", createdAt: T0 },
  { id: "p2", name: "Work", description: "", color: "#7c6df2", createdAt: T0 },
];

describe("TaskComposer", () => {
  const composer = (over: Partial<Parameters<typeof TaskComposer>[0]> = {}) => {
    const props = { open: true, projects: null, madeCount: 0, onSubmit: vi.fn(() => true), onCancel: vi.fn(), ...over };
    return { props, ...render(<TaskComposer {...props} />) };
  };
  const title = () => screen.getByPlaceholderText("What needs to get done?") as HTMLInputElement;

  it.each([
    ["", true],
    ["   ", true],
    ["Buy milk", false],
  ])("title %j disables Add task: %s", (text, disabled) => {
    composer();
    fireEvent.change(title(), { target: { value: text } });
    expect((screen.getByText("Add task") as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("focuses the title and offers the project list only when given, defaulting to the first project", () => {
    const { container, props } = composer({ projects });
    expect(document.activeElement).toBe(title());
    const [projectList, priority] = container.querySelectorAll("select");
    expect(projectList.value).toBe("p1");
    expect([...priority.options].map((o) => [o.value, o.text])).toEqual([
      ["low", "Low priority"],
      ["medium", "Medium priority"],
      ["high", "High priority"],
    ]);
    fireEvent.change(projectList, { target: { value: "p2" } });
    fireEvent.change(title(), { target: { value: "Call" } });
    fireEvent.submit(container.querySelector("form")!);
    expect(props.onSubmit).toHaveBeenCalledWith({ title: "Call", note: "", dueDate: "", priority: "medium", project: "p2" });
  });

  it("hides the project list outside the all-tasks scope", () => {
    const { container } = composer();
    expect(container.querySelectorAll("select").length).toBe(1);
  });

  it("keeps its text while closed; clears it, but not the project, once its task is made", () => {
    const { rerender, props, container } = composer({ projects, onSubmit: vi.fn(() => false) });
    fireEvent.change(container.querySelectorAll("select")[0], { target: { value: "p2" } });
    fireEvent.change(title(), { target: { value: "Draft" } });
    fireEvent.submit(container.querySelector("form")!); // no task made: the text stays
    rerender(<TaskComposer {...props} open={false} />);
    expect(container.querySelector("form")).toBeNull();
    rerender(<TaskComposer {...props} open />);
    expect(title().value).toBe("Draft");
    rerender(<TaskComposer {...props} open madeCount={1} />);
    expect(title().value).toBe("");
    expect(container.querySelectorAll("select")[0].value).toBe("p2");
  });
});

describe("TaskDialog", () => {
  const task: Task = { id: "t1", projectId: "p1", title: "Call", note: "", dueDate: "", priority: "high", completed: false, createdAt: T0 };

  function setup(t: Task = task) {
    const props = { onSave: vi.fn(), onDelete: vi.fn(), onClose: vi.fn() };
    const view = render(<TaskDialog task={t} projects={projects} {...props} />);
    return { ...props, el: view.container };
  }

  it("closes on a press on the backdrop but not inside the form", () => {
    const { el, onClose } = setup();
    fireEvent.mouseDown(el.querySelector(".modal")!);
    fireEvent.mouseDown(screen.getByDisplayValue("Call"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(el.querySelector(".backdrop")!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("saves the edited copy, deletes by id, and never saves a blank title", () => {
    const { onSave, onDelete } = setup();
    expect(document.activeElement).toBe(screen.getByDisplayValue("Call"));
    fireEvent.change(screen.getByPlaceholderText("Add helpful context..."), { target: { value: "  keep  " } });
    fireEvent.click(screen.getByText("Save changes"));
    expect(onSave).toHaveBeenCalledWith({ ...task, note: "  keep  " });
    fireEvent.click(screen.getByText("Delete"));
    expect(onDelete).toHaveBeenCalledWith("t1");
    fireEvent.change(screen.getByDisplayValue("Call"), { target: { value: "  " } });
    fireEvent.click(screen.getByText("Save changes"));
    expect(onSave).toHaveBeenCalledOnce();
  });

  it("a task whose project is missing shows none chosen, and picking any project files it", () => {
    const { el, onSave } = setup({ ...task, projectId: "gone" });
    const list = el.querySelectorAll("select")[1];
    expect(list.value).toBe("");
    expect([...list.options].filter((o) => o.selected).map((o) => o.text)).toEqual([""]);
    fireEvent.click(screen.getByText("Save changes"));
    expect(onSave).toHaveBeenLastCalledWith({ ...task, projectId: "gone" }); // unfiled until a pick
    fireEvent.change(list, { target: { value: "p1" } });
    fireEvent.click(screen.getByText("Save changes"));
    expect(onSave).toHaveBeenLastCalledWith({ ...task, projectId: "p1" });
  });
});

describe("ProjectDialog", () => {
  it.each([
    ["create", null, "New project", "Create a home for your tasks", "Create project"],
    ["edit", projects[0], "Edit project", "Update this project", "Save changes"],
  ] as const)("%s mode texts", (_, project, caption, heading, submit) => {
    const { container } = render(<ProjectDialog project={project} projectCount={2} onSubmit={vi.fn()} onClose={vi.fn()} />);
    expect([container.querySelector("small")!.textContent, container.querySelector("h2")!.textContent]).toEqual([caption, heading]);
    expect(container.querySelector("button[type=submit]")!.textContent).toBe(submit);
  });

  it("marks the chosen colour, none for a colour outside the palette, and needs a name", () => {
    const onSubmit = vi.fn();
    const swatches = (el: Element) => [...el.querySelectorAll(".colors button")];
    const created = render(<ProjectDialog project={null} projectCount={7} onSubmit={onSubmit} onClose={vi.fn()} />).container;
    expect(swatches(created).map((b) => b.className === "selected")).toEqual([false, true, false, false, false, false]);
    expect(swatches(created)[1].querySelector("svg")).not.toBeNull();
    expect((created.querySelector("button[type=submit]") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(created.querySelector("form")!);
    expect(onSubmit).not.toHaveBeenCalled();
    cleanup();

    const odd = { ...projects[1], color: "#123456" };
    const edited = render(<ProjectDialog project={odd} projectCount={2} onSubmit={onSubmit} onClose={vi.fn()} />).container;
    expect(edited.querySelectorAll(".colors .selected").length).toBe(0);
    fireEvent.submit(edited.querySelector("form")!);
    expect(onSubmit).toHaveBeenLastCalledWith({ name: "Work", description: "", color: "#123456" });
    fireEvent.click(swatches(edited)[5]);
    fireEvent.submit(edited.querySelector("form")!);
    expect(onSubmit).toHaveBeenLastCalledWith({ name: "Work", description: "", color: "#d85f87" });
  });
});
