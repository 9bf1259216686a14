import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { supportAddress } from "../../platform/site";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { InfoModal, supportMailLink } from "./InfoModal";

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("InfoModal", () => {
  it.each([
    ["privacy", "Your data", "Privacy policy", 6],
    ["terms", "Using Tickwell", "License terms", 5],
  ] as const)("%s: head, effective date, %i sections, ending with the support address", (page, eyebrow, title, sections) => {
    installFakeShell();
    const { container } = render(<InfoModal page={page} onClose={vi.fn()} />);
    const dialog = screen.getByRole("dialog");
    expect(dialog.className).toBe("modal info-modal");
    expect(dialog.getAttribute("aria-labelledby")).toBe("info-title");
    expect(container.querySelector(".info-title small")!.textContent).toBe(eyebrow);
    expect(document.getElementById("info-title")!.textContent).toBe(title);
    const body = container.querySelector(".legal-copy")!;
    expect(body.querySelector(".effective")!.textContent).toBe("Effective July 24, 2026");
    expect(body.querySelectorAll("h3")).toHaveLength(sections);
    expect(body.querySelector("p:last-child")!.textContent!.endsWith(`${supportAddress}.`)).toBe(true);
    expect(body.querySelector("p:last-child strong")!.textContent).toBe(supportAddress);
  });

  it("closes on the backdrop, the close button and Done, not on a press inside", () => {
    installFakeShell();
    const onClose = vi.fn();
    const { container } = render(<InfoModal page="terms" onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseDown(container.querySelector(".legal-copy h3")!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector(".backdrop")!);
    fireEvent.click(screen.getByLabelText("Close"));
    fireEvent.click(screen.getByText("Done"));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe("support page", () => {
  it("builds the mail link with the encoded subject and six-line body", () => {
    expect(supportMailLink("0.8.0")).toBe(
      `mailto:${supportAddress}?subject=Tickwell%20support%20request&body=` +
        "Tickwell%20version%3A%200.8.0%0AOperating%20system%3A%0A%0AWhat%20happened%3A%0A%0ASteps%20to%20reproduce%3A%0A",
    );
    expect(decodeURIComponent(supportMailLink("").split("&body=")[1])).toBe(
      "Tickwell version: unknown\nOperating system:\n\nWhat happened:\n\nSteps to reproduce:\n",
    );
  });

  it("shows the running version and mails it", async () => {
    const shell = installFakeShell({ "plugin:app|version": () => "0.8.0", "plugin:opener|open_url": () => null });
    render(<InfoModal page="support" onClose={vi.fn()} />);
    await screen.findByText("You're running Tickwell 0.8.0.");
    fireEvent.click(screen.getByText(`Email ${supportAddress}`));
    expect(shell.of("plugin:opener|open_url")).toEqual([{ url: supportMailLink("0.8.0") }]);
  });

  it("before the version arrives, mails \"unknown\"; a failed version call reads \"unknown\"", async () => {
    let fail: (reason: string) => void = () => undefined;
    const shell = installFakeShell({
      "plugin:app|version": () => new Promise((_, reject) => (fail = reject)),
      "plugin:opener|open_url": () => Promise.reject("no handler"),
    });
    const { container } = render(<InfoModal page="support" onClose={vi.fn()} />);
    expect(container.querySelector(".support-note")!.textContent).toMatch(/^Support is provided/);
    fireEvent.click(screen.getByText(`Email ${supportAddress}`));
    expect((shell.of("plugin:opener|open_url")[0].url as string)).toContain("Tickwell%20version%3A%20unknown%0A");
    await act(async () => fail("Command plugin:app|version not allowed by ACL"));
    screen.getByText("You're running Tickwell unknown.");
    expect(document.body.textContent).not.toContain("no handler");
  });
});
