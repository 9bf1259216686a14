import { useEffect, useState } from "react";
import { CircleArrowUp, CircleCheck, LoaderCircle, Package, RefreshCw } from "lucide-react";
import { openUrl } from "../../platform/plugins";
import { changelogUrl } from "../../platform/site";
import {
  checkForUpdate,
  installedFromPackage,
  installUpdate,
  isAutoCheckOn,
  setAutoCheck,
  type UpdateCheckResult,
} from "../../platform/updates";
import { SettingsNote } from "./SettingsNote";

const open = (url: string) => void openUrl(url).catch(() => undefined);

/** The download bar: a fraction from 0 to 1, or -1 while the size is unknown. */
export function UpdateProgress({ progress }: { progress: number }) {
  const n = Math.round(progress * 100);
  const caption = progress >= 1 ? "Restarting…" : progress >= 0 ? `Downloading… ${n}%` : "Downloading…";
  return (
    <div className="update-progress">
      <div className="bar">
        {progress >= 0 ? <div style={{ width: `${n}%` }} /> : <div className="indeterminate" />}
      </div>
      <small>{caption}</small>
    </div>
  );
}

export function UpdatesSection() {
  const [autoCheck, setAutoCheckShown] = useState(() => isAutoCheckOn());
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState(-1);
  const [fromPackage, setFromPackage] = useState(false);

  useEffect(() => {
    void installedFromPackage().then(setFromPackage);
  }, []);

  const checkNow = async () => {
    setChecking(true);
    setResult(null);
    setError(null);
    try {
      setResult(await checkForUpdate());
    } catch {
      setError("Couldn't reach the update server. Check your connection and try again.");
    }
    setChecking(false);
  };

  const install = async () => {
    setInstalling(true);
    setError(null);
    setProgress(-1);
    try {
      await installUpdate(setProgress);
    } catch {
      setInstalling(false);
      setError("The update couldn't be installed. You can download it from the website instead.");
    }
  };

  return (
    <>
      <h3>Updates</h3>
      <p>
        Tickwell quietly checks once a day whether a newer version exists, and shows a small dot here when there is one.
        It never interrupts you, never downloads on its own, and sends nothing about you or your work.
      </p>
      {fromPackage && (
        <SettingsNote icon={<Package />}>
          Tickwell was installed from a package, so its updates come from the package too. Check now still tells you
          when a newer version is out.
        </SettingsNote>
      )}
      <label className="autocheck-row">
        <input
          type="checkbox"
          checked={autoCheck}
          onChange={() => {
            setAutoCheck(!autoCheck);
            setAutoCheckShown(!autoCheck);
          }}
        />
        Check for updates automatically
      </label>
      <div className="settings-actions">
        <button type="button" className="secondary" disabled={checking} onClick={() => void checkNow()}>
          {checking ? <LoaderCircle className="spin" /> : <RefreshCw />}
          Check now
        </button>
      </div>
      {result && !result.updateAvailable && (
        <SettingsNote kind="ok" icon={<CircleCheck />}>
          You're on the latest version ({result.current}).
        </SettingsNote>
      )}
      {result?.updateAvailable && (
        <div className="update-available">
          <p>
            <CircleArrowUp />
            <span>
              Version {result.latest} is available (you have {result.current}).
            </span>
          </p>
          {result.notes && <p className="update-notes">{result.notes}</p>}
          <p className="update-links">
            <button type="button" className="link-btn" onClick={() => open(changelogUrl)}>
              See the full changelog →
            </button>
          </p>
          {installing ? (
            <UpdateProgress progress={progress} />
          ) : result.canInstallInApp ? (
            <button type="button" className="primary" onClick={() => void install()}>
              Download &amp; install
            </button>
          ) : (
            <button type="button" className="primary" onClick={() => open(result.url)}>
              Get the update
            </button>
          )}
        </div>
      )}
      {error && <SettingsNote kind="err">{error}</SettingsNote>}
    </>
  );
}
