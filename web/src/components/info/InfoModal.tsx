import { useEffect, useState, type ComponentType } from "react";
import { LifeBuoy, ScrollText, ShieldCheck, type LucideIcon } from "lucide-react";
import type { InfoPage } from "../../model/types";
import { appVersion, openUrl } from "../../platform/plugins";
import { supportAddress } from "../../platform/site";
import { InfoFrame } from "./InfoFrame";

const effectiveDate = "Effective July 24, 2026";

function PrivacyPage() {
  return (
    <div className="legal-copy">
      <p className="effective">{effectiveDate}</p>
      <h3>Local by design</h3>
      <p>
        Your projects, tasks, notes, due dates and preferences are stored in a SQLite database on this device. Tickwell
        needs no account, and your workspace is never sent to us.
      </p>
      <h3>No advertising or analytics</h3>
      <p>
        Tickwell contains no advertising, analytics or tracking components, and it does not build a profile of you.
        Your operating system, an app store or an update service may process technical data under their own privacy
        policies.
      </p>
      <h3>The only network requests</h3>
      <p>
        Tickwell contacts our website only to see whether a newer version exists. That check downloads a small public
        file, sends nothing about you or your work, and can be switched off under <strong>Data &amp; updates</strong>.
        Nothing else leaves your device.
      </p>
      <h3>When you contact support</h3>
      <p>
        If you e-mail us, we receive your address, your message and anything you attach, and we use them only to answer
        you and to fix the problem you report. Please do not send passwords or sensitive task content.
      </p>
      <h3>Retention and deletion</h3>
      <p>
        Your workspace stays on your device until you delete it. Removing Tickwell may not remove its data on every
        system, so delete its data folder too if you want it gone. We keep support messages for up to two years after
        a conversation ends, then delete them.
      </p>
      <h3>Changes and contact</h3>
      <p>
        If we change this policy in a material way, we will publish it with a new effective date. Questions about
        privacy go to <strong>{supportAddress}</strong>.
      </p>
    </div>
  );
}

function TermsPage() {
  return (
    <div className="legal-copy">
      <p className="effective">{effectiveDate}</p>
      <p>
        These terms are a plain-language licence for Tickwell. By installing or using Tickwell you agree to them.
      </p>
      <h3>Acceptable use</h3>
      <p>
        You may not resell, sublicense or distribute Tickwell, or use it to break the law or the rights of others. You
        may reverse engineer it only where the law expressly permits that.
      </p>
      <h3>Your data</h3>
      <p>
        You own what you put into Tickwell, and you are responsible for it and for keeping backups of it. This version
        offers no cloud backup.
      </p>
      <h3>Updates and availability</h3>
      <p>
        Features may change or be withdrawn over time. Rights you purchased, and any refunds, follow your purchase
        agreement and consumer law.
      </p>
      <h3>Warranty and liability</h3>
      <p>
        Tickwell is provided "as is". We are not liable for indirect or consequential loss, and our total liability is
        limited to the amount you paid for Tickwell in the 12 months before the claim. Rights that the law does not
        allow to be limited stay untouched.
      </p>
      <h3>Termination and law</h3>
      <p>
        This licence ends if you materially breach these terms; you must then stop using Tickwell and delete it. These
        terms are governed by the law of the country where Tickwell's maker is established, without taking away the
        mandatory protections of the law of your own country.
      </p>
      <p>
        Questions: <strong>{supportAddress}</strong>.
      </p>
    </div>
  );
}

/** The prefilled support e-mail; `version` is "" until it is known. */
export function supportMailLink(version: string): string {
  const subject = "Tickwell support request";
  const body = [
    `Tickwell version: ${version || "unknown"}`,
    "Operating system:",
    "",
    "What happened:",
    "",
    "Steps to reproduce:",
  ]
    .map((line) => `${line}\n`)
    .join("");
  return `mailto:${supportAddress}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

function SupportPage() {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let shown = true;
    appVersion().then(
      (text) => shown && setVersion(text),
      () => shown && setVersion("unknown"),
    );
    return () => {
      shown = false;
    };
  }, []);
  return (
    <div className="legal-copy support-copy">
      <div className="support-card">
        <LifeBuoy />
        <div>
          <h3>Contact Tickwell support</h3>
          <p>For setup help, bug reports, and purchase questions.</p>
        </div>
      </div>
      <button type="button" className="primary support-email" onClick={() => void openUrl(supportMailLink(version)).catch(() => undefined)}>
        Email {supportAddress}
      </button>
      {version !== "" && <p className="support-note">You're running Tickwell {version}.</p>}
      <h3>What to include</h3>
      <ul>
        <li>Your operating system and Tickwell version.</li>
        <li>What you expected and what happened instead.</li>
        <li>Steps that consistently reproduce the problem.</li>
      </ul>
      <h3>Protect your privacy</h3>
      <p>
        Tickwell cannot automatically access your local database. Please do not email passwords, payment details, or
        sensitive project content. We may ask for a redacted screenshot or diagnostic information when necessary.
      </p>
      <p className="support-note">
        Support is provided on a reasonable-effort basis unless your purchase includes a separate service commitment.
      </p>
    </div>
  );
}

export const infoPages: Record<InfoPage, { eyebrow: string; title: string; Icon: LucideIcon; Body: ComponentType }> = {
  privacy: { eyebrow: "Your data", title: "Privacy policy", Icon: ShieldCheck, Body: PrivacyPage },
  terms: { eyebrow: "Using Tickwell", title: "License terms", Icon: ScrollText, Body: TermsPage },
  support: { eyebrow: "We can help", title: "Support", Icon: LifeBuoy, Body: SupportPage },
};

export function InfoModal({ page, onClose }: { page: InfoPage; onClose(): void }) {
  const { eyebrow, title, Icon, Body } = infoPages[page];
  return (
    <InfoFrame titleId="info-title" icon={<Icon />} eyebrow={eyebrow} title={title} onClose={onClose}>
      <Body />
    </InfoFrame>
  );
}
