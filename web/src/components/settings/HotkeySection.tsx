import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { getQuickCaptureShortcut, setQuickCaptureShortcut } from "../../platform/bridge";
import { nativeErrorKind } from "../../platform/errors";
import {
  defaultAccelerator,
  eventToAccelerator,
  formatAccelerator,
  modifierCodes,
  superCodes,
  type Refusal,
} from "../../model/accelerators";
import { isMac } from "../../platform/platform";
import { SettingsNote } from "./SettingsNote";

const refusals: Record<Refusal, (mac: boolean) => string> = {
  modifier: (mac) => (mac ? "Hold ⌘, ⌥ or ⇧ and press a key." : "Hold Ctrl, Alt or Shift and press a key."),
  shift: (mac) =>
    mac
      ? "With only ⇧, that key would stop typing in every other app. Add ⌘ or ⌥."
      : "With only Shift, that key would stop typing in every other app. Add Ctrl or Alt.",
  keyboard: () => "That key isn't on this keyboard's layout. Try a different one.",
};

export function HotkeySection({ mac = isMac }: { mac?: boolean }) {
  const [accelerator, setAccelerator] = useState<string | null>(null);
  const [active, setActive] = useState(true);
  const [recording, setRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const recorder = useRef<HTMLDivElement>(null);
  // Super is held: the web view's key events do not say so.
  const superHeld = useRef(false);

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
    superHeld.current = false;
    if (!recording) return;
    recorder.current?.focus();
    // Super let go while the window had no focus sends no key-up here.
    const forget = () => (superHeld.current = false);
    window.addEventListener("blur", forget);
    return () => window.removeEventListener("blur", forget);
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
          nativeErrorKind(reason) === "shortcut_in_use"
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
    if (superCodes.includes(e.code)) {
      superHeld.current = true;
      return;
    }
    if (modifierCodes.includes(e.code)) return;
    const { code, key, ctrlKey, altKey, shiftKey } = e;
    const next = eventToAccelerator({ code, key, ctrlKey, altKey, shiftKey, metaKey: e.metaKey || superHeld.current });
    if ("refusal" in next) {
      setError(refusals[next.refusal](mac));
      return;
    }
    apply(next.accelerator);
  };
  const release = (e: KeyboardEvent<HTMLDivElement>) => {
    if (superCodes.includes(e.code)) superHeld.current = false;
  };

  return (
    <>
      <h3>Quick-capture hotkey</h3>
      <p>Press this from anywhere to pop Tickwell forward and start a new task. If it clashes with another app, set your own:</p>
      <div className="shortcut-row">
        {recording ? (
          <div
            className="shortcut-record"
            tabIndex={0}
            ref={recorder}
            onKeyDown={record}
            onKeyUp={release}
            onBlur={() => (superHeld.current = false)}
          >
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
