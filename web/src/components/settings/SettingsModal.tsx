import { useEffect, useState } from "react";
import { CloudDownload, Monitor, Moon, Sun } from "lucide-react";
import { backupsDirectory } from "../../platform/bridge";
import { isMac } from "../../platform/platform";
import type { AppData } from "../../model/types";
import { appVersion } from "../../platform/plugins";
import { readTheme, setTheme, type ThemePreference } from "../../theme/theme";
import { InfoFrame } from "../info/InfoFrame";
import { AutomaticBackupsSection, BackupSection } from "./BackupSections";
import { HotkeySection } from "./HotkeySection";
import { SyncSection } from "./SyncSection";
import { UpdatesSection } from "./UpdatesSection";

interface Props {
  onClose(): void;
  /** Gets the workspace that an import or a snapshot load returned. */
  onImported(data: AppData): void;
}

const themes = [
  { value: "system", label: "System", Icon: Monitor },
  { value: "light", label: "Light", Icon: Sun },
  { value: "dark", label: "Dark", Icon: Moon },
] as const;

function AppearanceSection() {
  const [theme, setThemeShown] = useState<ThemePreference>(() => readTheme());
  return (
    <>
      <h3>Appearance</h3>
      <div className="theme-picker">
        {themes.map(({ value, label, Icon }) => (
          <button
            key={value}
            type="button"
            className={theme === value ? "on" : undefined}
            onClick={() => {
              setTheme(value);
              setThemeShown(value);
            }}
          >
            <Icon />
            {label}
          </button>
        ))}
      </div>
    </>
  );
}

function ShortcutList({ mac }: { mac: boolean }) {
  return (
    <>
      <h3>In-app shortcuts</h3>
      <ul className="shortcut-list">
        <li>
          <kbd>N</kbd> New task
        </li>
        <li>
          <kbd>P</kbd> New project
        </li>
        <li>
          <kbd>/</kbd> or <kbd>{mac ? "⌘K" : "Ctrl+K"}</kbd> Search
        </li>
        <li>
          <kbd>Esc</kbd> Close / cancel
        </li>
      </ul>
    </>
  );
}

/** "Data & updates": theme, backups, sync, updates and the quick-capture hotkey. */
export function SettingsModal({ onClose, onImported }: Props) {
  const [version, setVersion] = useState("");
  const [backupsFolder, setBackupsFolder] = useState("");

  useEffect(() => {
    appVersion().then(setVersion, () => undefined);
    backupsDirectory().then(setBackupsFolder, () => undefined);
  }, []);

  return (
    <InfoFrame
      className="settings-modal"
      titleId="settings-title"
      icon={<CloudDownload />}
      eyebrow="Backups & app"
      title="Data & updates"
      subtitle={version && <span className="app-version">Tickwell {version}</span>}
      onClose={onClose}
    >
      <div className="legal-copy settings-body">
        <AppearanceSection />
        <BackupSection onImported={onImported} />
        <AutomaticBackupsSection folder={backupsFolder} />
        <SyncSection onImported={onImported} />
        <UpdatesSection />
        <HotkeySection mac={isMac} />
        <ShortcutList mac={isMac} />
      </div>
    </InfoFrame>
  );
}
