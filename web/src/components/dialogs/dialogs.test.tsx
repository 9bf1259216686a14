import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { Project, Task } from "../../model/types";
import { ProjectDialog } from "./ProjectDialog";
import { TaskComposer, type ComposerFields } from "./TaskComposer";
import { TaskDialog } from "./TaskDialog";

afterEach(cleanup);

const T0 = "2026-01-01T00:00:00.000Z";
const projects: Project[] = [
  { id: "p1", name: "Home", description: "", color: "#ff6b4a", createdAt: T0 },
  { id: "p2", name: "Work", description: "", color: "#7c6df2", createdAt: T0 },
];
const fields: ComposerFields = { title: "", note: "", due: "", priority: "medium", project: "" };

describe("TaskComposer", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["Buy milk", false],
  ])("title %j disables Add task: %s", (title, disabled) => {
    render(<TaskComposer fields={{ ...fields, title }} projects={null} onChange={vi.fn()} onSubmit={vi.fn()} onCancel={vi.fn()} />);
    expect((screen.getByText("Add task") as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("focuses the title and offers the project list only when given, defaulting to the first project", () => {
    const onChange = vi.fn();
    const { container } = render(
      <TaskComposer fields={{ ...fields, project: "deleted" }} projects={projects} onChange={onChange} onSubmit={vi.fn()} onCancel={vi.fn()} />,
    );
    expect(document.activeElement).toBe(screen.getByPlaceholderText("What needs to get done?"));
    const [projectList, priority] = container.querySelectorAll("select");
    expect(projectList.value).toBe("p1");
    expect([...priority.options].map((o) => [o.value, o.text])).toEqual([
      ["low", "Low priority"],
      ["medium", "Medium priority"],
      ["high", "High priority"],
    ]);
    fireEvent.change(projectList, { target: { value: "p2" } });
    expect(onChange).toHaveBeenCalledWith({ project: "p2" });
  });

  it("hides the project list outside the all-tasks scope", () => {
    const { container } = render(<TaskComposer fields={fields} projects={null} onChange={vi.fn()} onSubmit={vi.fn()} onCancel={vi.fn()} />);
    expect(container.querySelectorAll("select").length).toBe(1);
  });
});

describe("TaskDialog", () => {
  const task: Task = { id: "t1", projectId: "p1", title: "Call", note: "", dueDate: "", priority: "high", completed: false, createdAt: T0 };

  function setup() {
    const props = { onChange: vi.fn(), onSave: vi.fn(), onDelete: vi.fn(), onClose: vi.fn() };
    const view = render(<TaskDialog task={task} projects={projects} {...props} />);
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

  it("submits on Save changes, deletes by id and edits only the copy", () => {
    const { onSave, onDelete, onChange } = setup();
    expect(document.activeElement).toBe(screen.getByDisplayValue("Call"));
    fireEvent.change(screen.getByPlaceholderText("Add helpful context..."), { target: { value: "  keep  " } });
    expect(onChange).toHaveBeenCalledWith({ ...task, note: "  keep  " });
    fireEvent.click(screen.getByText("Save changes"));
    expect(onSave).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByText("Delete"));
    expect(onDelete).toHaveBeenCalledWith("t1");
  });
});

describe("ProjectDialog", () => {
  it.each([
    ["create", "New project", "Create a home for your tasks", "Create project"],
    ["edit", "Edit project", "Update this project", "Save changes"],
  ] as const)("%s mode texts", (mode, caption, heading, submit) => {
    const { container } = render(
      <ProjectDialog mode={mode} fields={{ name: "X", description: "", color: "#ff6b4a" }} onChange={vi.fn()} onSubmit={vi.fn()} onClose={vi.fn()} />,
    );
    expect([container.querySelector("small")!.textContent, container.querySelector("h2")!.textContent]).toEqual([caption, heading]);
    expect(container.querySelector("button[type=submit]")!.textContent).toBe(submit);
  });

  it("marks the chosen colour, none for a colour outside the palette, and needs a name", () => {
    const onChange = vi.fn();
    const { container, rerender } = render(
      <ProjectDialog mode="edit" fields={{ name: "  ", description: "", color: "#7c6df2" }} onChange={onChange} onSubmit={vi.fn()} onClose={vi.fn()} />,
    );
    const swatches = () => [...container.querySelectorAll(".colors button")];
    expect(swatches().map((b) => b.className === "selected")).toEqual([false, true, false, false, false, false]);
    expect(swatches()[1].querySelector("svg")).not.toBeNull();
    expect((container.querySelector("button[type=submit]") as HTMLButtonElement).disabled).toBe(true);
    rerender(<ProjectDialog mode="edit" fields={{ name: "A", description: "", color: "#123456" }} onChange={onChange} onSubmit={vi.fn()} onClose={vi.fn()} />);
    expect(container.querySelectorAll(".colors .selected").length).toBe(0);
    fireEvent.click(swatches()[5]);
    expect(onChange).toHaveBeenCalledWith({ color: "#d85f87" });
  });
});
