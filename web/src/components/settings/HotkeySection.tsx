import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { getQuickCaptureShortcut, setQuickCaptureShortcut } from "../../platform/bridge";
import { defaultAccelerator, eventToAccelerator, formatAccelerator, modifierCodes } from "../../model/accelerators";
import { isMac } from "../../platform/platform";
import { SettingsNote } from "./SettingsNote";

export function HotkeySection({ mac = isMac }: { mac?: boolean }) {
  const [accelerator, setAccelerator] = useState<string | null>(null);
  const [active, setActive] = useState(true);
  const [recording, setRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const recorder = useRef<HTMLDivElement>(null);

  useEffect(() => {
    getQuickCaptureShortcut().then(
      (reply) => {
        setAccelerator(reply.accelerator);
        setActive(reply.accelerator === null ? true : reply.active);
      },
      () => {
        setAccelerator(defaultAccelerator);
        setActive(true);
      },
    );
  }, []);

  useEffect(() => {
    if (recording) recorder.current?.focus();
  }, [recording]);

  const apply = (value: string | null) => {
    setQuickCaptureShortcut(value).then(
      () => {
        setAccelerator(value);
        setActive(true);
        setError(null);
        setRecording(false);
      },
      (reason: unknown) =>
        setError(
          String(reason).includes("in_use")
            ? "That combination is already used by another app. Try a different one."
            : "That shortcut isn't valid. Try a different combination.",
        ),
    );
  };

  // The recording box keeps every press to itself: no window-wide key sees it.
  const record = (e: KeyboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.code === "Escape") {
      setRecording(false);
      setError(null);
      return;
    }
    if (modifierCodes.includes(e.code)) return;
    const next = eventToAccelerator(e);
    if (next === null) {
      setError(mac ? "Hold ⌘, ⌥ or ⇧ and press a key." : "Hold Ctrl, Alt or Shift and press a key.");
      return;
    }
    apply(next);
  };

  return (
    <>
      <h3>Quick-capture hotkey</h3>
      <p>Press this from anywhere to pop Tickwell forward and start a new task. If it clashes with another app, set your own:</p>
      <div className="shortcut-row">
        {recording ? (
          <div className="shortcut-record" tabIndex={0} ref={recorder} onKeyDown={record}>
            Press a key combination… <span>(Esc to cancel)</span>
          </div>
        ) : (
          <kbd className="shortcut-current">{accelerator === null ? "Disabled" : formatAccelerator(accelerator, mac)}</kbd>
        )}
        <div className="shortcut-buttons">
          <button
            type="button"
            className="secondary"
            onClick={() => {
              setRecording(true);
              setError(null);
            }}
          >
            Change
          </button>
          {accelerator !== null && (
            <button type="button" className="secondary" onClick={() => apply(null)}>
              Disable
            </button>
          )}
          {accelerator !== defaultAccelerator && (
            <button type="button" className="secondary" onClick={() => apply(defaultAccelerator)}>
              Reset
            </button>
          )}
        </div>
      </div>
      {error ? (
        <SettingsNote kind="err">{error}</SettingsNote>
      ) : (
        accelerator !== null &&
        !active && (
          <SettingsNote kind="err">Not active — another app may be using this combination. Choose a different one.</SettingsNote>
        )
      )}
    </>
  );
}
