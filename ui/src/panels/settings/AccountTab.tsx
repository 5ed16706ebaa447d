// The account tab: avatar, display name, the account e-mail with its two-step change (request a
// code at the new address, then confirm with it), and the tour replay. Every value comes in from
// the main window; changes go back through its callbacks.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import type { SettingsPanelProps } from "../../types";
import { MessageLine, field, primaryButton, secondaryButton, type Message } from "./Message";

export function AccountTab(props: SettingsPanelProps) {
  const { t } = useTranslation();
  const { displayName, userEmail, avatarUrl, isCloudMode } = props;
  const [name, setName] = useState(displayName);
  const [avatarBusy, setAvatarBusy] = useState(false);
  const [avatarError, setAvatarError] = useState<string | null>(null);
  const [emailOpen, setEmailOpen] = useState(false);
  // The change takes two steps: the request mails a code to the new address, the confirmation
  // sends that code back. Until then the account keeps its address and its password.
  const [emailStep, setEmailStep] = useState<"request" | "confirm">("request");
  const [newEmail, setNewEmail] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [emailBusy, setEmailBusy] = useState(false);
  const [emailMessage, setEmailMessage] = useState<Message>(null);
  // The address a confirmation moved the account to, shown until the main window knows it.
  const [confirmedEmail, setConfirmedEmail] = useState<string | null>(null);
  const shownEmail = confirmedEmail ?? userEmail;
  const picker = useRef<HTMLInputElement>(null);

  // A name that arrives later (the profile read answering after the panel opened, or the name
  // saved) fills the field only while it still holds the name it was given: what is being typed
  // stays.
  const given = useRef(displayName);
  useEffect(() => {
    const before = given.current;
    given.current = displayName;
    setName((typed) => (typed === before || typed.trim() === displayName ? displayName : typed));
  }, [displayName]);

  const runAvatar = async (action: () => Promise<unknown>) => {
    setAvatarBusy(true);
    setAvatarError(null);
    try {
      await action();
    } catch (thrown) {
      setAvatarError(String(thrown));
    }
    setAvatarBusy(false);
  };

  const onPick = (files: FileList | null) => {
    const file = files?.[0];
    if (picker.current) picker.current.value = "";
    if (!file) return;
    if (!file.type.startsWith("image/")) return setAvatarError(t("settings.account.avatarInvalidType"));
    void runAvatar(() => props.onAvatarUpload(file));
  };

  const saveName = () => void props.onDisplayNameChange(name.trim());

  const runEmail = async (action: () => Promise<void>) => {
    setEmailBusy(true);
    setEmailMessage(null);
    try {
      await action();
    } catch (thrown) {
      setEmailMessage({ ok: false, text: String(thrown) });
    }
    setEmailBusy(false);
  };

  const submitEmail = (event: FormEvent) => {
    event.preventDefault();
    const address = newEmail.trim();
    if (emailBusy || address === "" || password === "") return;
    void runEmail(async () => {
      await api.cloudChangeEmail(address, password);
      setNewEmail("");
      setPassword("");
      setEmailStep("confirm");
      // The service asks both addresses to confirm: the current one as well as the new one.
      setEmailMessage({
        ok: true,
        text: t("emailChangeBoth.codeSent", { email: address.toLowerCase(), current: shownEmail ?? "" }),
      });
    });
  };

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    const typed = code.replace(/\s+/g, "");
    if (emailBusy || typed === "" || password === "") return;
    void runEmail(async () => {
      const address = await api.cloudConfirmEmailChange(typed, password);
      setCode("");
      setPassword("");
      setConfirmedEmail(address);
      props.onEmailChanged(address);
      setEmailOpen(false);
      setEmailStep("request");
      setEmailMessage({ ok: true, text: t("settings.account.emailChange.confirmed", { email: address }) });
    });
  };

  const showStep = (step: "request" | "confirm") => {
    setEmailStep(step);
    setPassword("");
    setEmailMessage(step === "confirm" ? { ok: true, text: t("emailChangeBoth.codeHint") } : null);
  };

  const closeEmail = () => {
    setEmailOpen(false);
    setEmailStep("request");
    setNewEmail("");
    setPassword("");
    setCode("");
    setEmailMessage(null);
  };

  const initial = ([displayName, shownEmail ?? "", "?"].find((s) => s !== "") ?? "?").charAt(0).toUpperCase();

  return (
    <div className="flex flex-col gap-5" data-tab-body="cuenta">
      <div className="flex items-center gap-4">
        <label className="group relative h-14 w-14 shrink-0 cursor-pointer overflow-hidden rounded-full" title={t("settings.account.avatarChange")}>
          {avatarUrl ? (
            <img src={avatarUrl} alt="" className="h-full w-full object-cover" data-avatar-image />
          ) : (
            <span className="flex h-full w-full items-center justify-center bg-gradient-to-br from-mauve to-blue text-xl font-bold text-base" data-avatar-initial>{initial}</span>
          )}
          <span className={`absolute inset-0 flex items-center justify-center bg-black/50 text-[10px] text-text ${avatarBusy ? "" : "opacity-0 group-hover:opacity-100"}`}>
            {avatarBusy ? <span className="h-4 w-4 animate-spin rounded-full border-2 border-text border-t-transparent" /> : t("settings.account.avatarChange")}
          </span>
          <input ref={picker} type="file" accept="image/*" className="hidden" name="avatar" disabled={avatarBusy} onChange={(e) => onPick(e.target.files)} />
        </label>
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-semibold" data-shown-name>{displayName || t("settings.account.noName")}</div>
          <div className="truncate text-xs text-overlay0">{shownEmail ?? t("common.na")}</div>
          {avatarError && <p className="text-xs text-red" role="alert" data-message="avatar">{avatarError}</p>}
          {avatarUrl && (
            <button type="button" className="mt-1 text-xs text-red hover:underline disabled:opacity-50" disabled={avatarBusy}
              onClick={() => void runAvatar(props.onAvatarRemove)}>
              {t("settings.account.avatarRemove")}
            </button>
          )}
        </div>
      </div>

      <div className="flex flex-col gap-1">
        <label className="text-xs text-subtext1" htmlFor="settings-display-name">{t("settings.account.displayName")}</label>
        <div className="flex gap-2">
          <input id="settings-display-name" name="display_name" className={field} maxLength={60} value={name} placeholder={t("settings.account.namePlaceholder")}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              saveName();
              e.currentTarget.blur();
            }} />
          <button type="button" className={primaryButton} disabled={name.trim() === displayName} data-action="save-name" onClick={saveName}>
            {t("settings.account.save")}
          </button>
        </div>
        <p className="text-xs text-overlay0">{isCloudMode ? t("settings.account.nameHintCloud") : t("settings.account.nameHintLocal")}</p>
      </div>

      <div className="flex flex-col gap-2">
        <span className="text-xs text-subtext1">{t("settings.account.emailLabel")}</span>
        <div className="rounded-lg bg-base px-3 py-2 text-sm select-text" data-account-email>{shownEmail ?? t("common.na")}</div>
        {isCloudMode && !emailOpen && (
          <>
            <MessageLine message={emailMessage} name="email" />
            <button type="button" className={`${secondaryButton} self-start`} onClick={() => { setEmailOpen(true); setEmailMessage(null); }}>
              {t("settings.account.changeEmailBtn")}
            </button>
          </>
        )}
        {isCloudMode && emailOpen && emailStep === "request" && (
          <form className="flex flex-col gap-2" data-form="change-email" onSubmit={submitEmail}>
            <input type="email" required autoFocus name="new_email" className={field} placeholder={t("settings.account.newEmailPlaceholder")}
              value={newEmail} onChange={(e) => setNewEmail(e.target.value)} />
            <input type="password" required name="current_password" autoComplete="current-password" className={field}
              placeholder={t("settings.account.currentPasswordPlaceholder")} value={password} onChange={(e) => setPassword(e.target.value)} />
            <p className="text-xs text-yellow">⚠ {t("emailChangeBoth.warning")}</p>
            <MessageLine message={emailMessage} name="email" />
            <div className="flex flex-wrap gap-2">
              <button type="submit" className={primaryButton} disabled={emailBusy || newEmail.trim() === "" || password === ""}>
                {emailBusy ? t("common.saving") : t("settings.account.sendConfirmation")}
              </button>
              <button type="button" className={secondaryButton} disabled={emailBusy} data-action="have-code" onClick={() => showStep("confirm")}>
                {t("settings.account.emailChange.haveCode")}
              </button>
              <button type="button" className={secondaryButton} onClick={closeEmail}>{t("common.cancel")}</button>
            </div>
          </form>
        )}
        {isCloudMode && emailOpen && emailStep === "confirm" && (
          <form className="flex flex-col gap-2" data-form="confirm-email" onSubmit={submitCode}>
            <MessageLine message={emailMessage} name="email" />
            <input type="text" required autoFocus name="email_code" inputMode="numeric" autoComplete="one-time-code" className={field}
              placeholder={t("settings.account.emailChange.codePlaceholder")} value={code} onChange={(e) => setCode(e.target.value)} />
            <input type="password" required name="current_password" autoComplete="current-password" className={field}
              placeholder={t("settings.account.currentPasswordPlaceholder")} value={password} onChange={(e) => setPassword(e.target.value)} />
            <div className="flex flex-wrap gap-2">
              <button type="submit" className={primaryButton} disabled={emailBusy || code.trim() === "" || password === ""}>
                {emailBusy ? t("common.saving") : t("settings.account.emailChange.confirm")}
              </button>
              <button type="button" className={secondaryButton} disabled={emailBusy} data-action="other-address" onClick={() => showStep("request")}>
                {t("settings.account.emailChange.otherAddress")}
              </button>
              <button type="button" className={secondaryButton} onClick={closeEmail}>{t("common.cancel")}</button>
            </div>
          </form>
        )}
      </div>

      {props.onReplayTutorial && (
        <button type="button" className={secondaryButton} data-action="replay-tutorial" onClick={props.onReplayTutorial}>
          🎓 {t("settings.account.replayTutorial")}
        </button>
      )}
    </div>
  );
}
