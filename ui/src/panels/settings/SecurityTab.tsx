// The security tab: auto-lock, screen protection, clipboard clearing, password age, the
// master-password change and the recovery codes. A master-password change drops the stored
// recovery codes natively, so the tab reads their status again after one instead of keeping a
// badge that would call dead codes active; it also reads it after every sync pass, which counts
// the account's codes again. A refused screen protection is shown, not hidden.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import type { RecoveryStatus, SettingsPanelProps } from "../../types";
import { ChoiceButton, MessageLine, field, primaryButton, sectionText, sectionTitle, type Message } from "./Message";
import { RecoveryCodes } from "./RecoveryCodes";
import { nativeText } from "../../i18n/nativeMessages";
import { useAppEvent } from "../../hooks/useAppEvent";
import { SYNC_STATUS_EVENT } from "../../hooks/useEntries";

export const AUTO_LOCK_CHOICES: ReadonlyArray<[number, string]> = [[0, "off"], [5, "5min"], [15, "15min"], [30, "30min"], [60, "1h"]];
export const CLIPBOARD_CLEAR_CHOICES: ReadonlyArray<[number, string]> = [[0, "never"], [15, "15s"], [30, "30s"], [60, "60s"]];
export const PASSWORD_AGE_CHOICES: ReadonlyArray<[number, string]> = [[30, "30d"], [60, "60d"], [90, "90d"], [180, "180d"], [365, "1y"]];
const NO_CODES: RecoveryStatus = { active: false, remaining: 0 };

const readRecoveryStatus = () => api.recoveryStatus().catch(() => NO_CODES);

/** `selection` counts the selections of the tab: each one reads the recovery status again. */
export function SecurityTab(props: SettingsPanelProps & { selection: number }) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [pwBusy, setPwBusy] = useState(false);
  const [pwMessage, setPwMessage] = useState<Message>(null);
  const [recovery, setRecovery] = useState<RecoveryStatus>(NO_CODES);
  const [staleNotice, setStaleNotice] = useState(false);
  const [protectionError, setProtectionError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void readRecoveryStatus().then((status) => live && setRecovery(status));
    return () => {
      live = false;
    };
  }, [props.selection]);
  // Every pass reads the account's count of codes again: another device's spend or change shows
  // here without reopening the tab. (Fresh codes on screen keep their own pending state.)
  // A pass announces twice (started, ended) and the two reads may come back in either order: only
  // the latest read is shown.
  const latestRead = useRef(0);
  useAppEvent(SYNC_STATUS_EVENT, () => {
    const read = ++latestRead.current;
    void readRecoveryStatus().then((status) => {
      if (read === latestRead.current) setRecovery((shown) => (shown.pending ? { ...status, pending: true } : status));
    });
  });

  const changePassword = async (event: FormEvent) => {
    event.preventDefault();
    if (current === "" || next === "" || confirm === "" || pwBusy) return;
    if (next !== confirm) return setPwMessage({ ok: false, text: t("settings.security.pwMismatch") });
    if (next.length < 8) return setPwMessage({ ok: false, text: t("settings.security.pwTooShort") });
    setPwBusy(true);
    setPwMessage(null);
    // As before the change: the passes it runs may already show the codes gone.
    const hadCodes = recovery.active;
    try {
      const notice = await api.changePassword(current, next);
      setCurrent("");
      setNext("");
      setConfirm("");
      // A change whose revocation of the earlier codes did not get through says so, not "done".
      setPwMessage(notice ? { ok: false, text: nativeText(notice) } : { ok: true, text: t("settings.security.pwChanged") });
      const status = await readRecoveryStatus();
      setRecovery(status);
      setStaleNotice(hadCodes && !status.active);
    } catch (thrown) {
      setPwMessage({ ok: false, text: String(thrown) });
    }
    setPwBusy(false);
  };

  const toggleProtection = async () => {
    setProtectionError(null);
    try {
      await props.onScreenProtectionChange(!props.screenProtection);
    } catch (thrown) {
      setProtectionError(String(thrown));
    }
  };

  const grid = (choices: ReadonlyArray<[number, string]>, group: string, value: number, onPick: (v: number) => void, cols: string) => (
    <div className={`grid gap-2 ${cols}`} data-choices={group}>
      {choices.map(([v, key]) => (
        <ChoiceButton key={v} chosen={v === value} label={t(`settings.${group}.${key}`)} onClick={() => void onPick(v)} />
      ))}
    </div>
  );
  const rule = <hr className="border-surface0" />;

  return (
    <div className="flex flex-col gap-4" data-tab-body="seguridad">
      <section className="flex flex-col gap-2">
        <h3 className={sectionTitle}>{t("settings.security.autoLock")}</h3>
        <p className={sectionText}>{t("settings.security.autoLockDesc")}</p>
        {grid(AUTO_LOCK_CHOICES, "autoLockOptions", props.autoLockMin, props.onAutoLockChange, "grid-cols-1")}
      </section>
      {rule}
      <section className="flex flex-col gap-2" data-section="screen-protection">
        <h3 className={sectionTitle}>{t("settings.security.screenProtection")}</h3>
        <p className={sectionText}>{t("settings.security.screenProtectionDesc")}</p>
        <button type="button" aria-pressed={props.screenProtection} data-action="screen-protection" onClick={() => void toggleProtection()}
          className={`self-start rounded-lg border px-3 py-2 text-sm ${props.screenProtection ? "border-green bg-green/10 text-green" : "border-surface0 text-subtext1"}`}>
          {props.screenProtection ? t("settings.security.screenEnabled") : t("settings.security.screenDisabled")}
        </button>
        {(protectionError ?? props.screenProtectionRefusal) && (
          <p className="text-xs text-red" role="alert" data-message="screen-protection">{protectionError ?? props.screenProtectionRefusal}</p>
        )}
      </section>
      {rule}
      <section className="flex flex-col gap-2">
        <h3 className={sectionTitle}>{t("settings.security.clipboard")}</h3>
        <p className={sectionText}>{t("settings.security.clipboardDesc")}</p>
        {grid(CLIPBOARD_CLEAR_CHOICES, "clipboardOptions", props.clipboardClearSec, props.onClipboardChange, "grid-cols-2")}
      </section>
      {rule}
      <section className="flex flex-col gap-2">
        <h3 className={sectionTitle}>{t("settings.security.passwordAge")}</h3>
        <p className={sectionText}>{t("settings.security.passwordAgeDesc")}</p>
        {grid(PASSWORD_AGE_CHOICES, "passwordAgeOptions", props.passwordMaxAge, props.onPasswordMaxAgeChange, "grid-cols-3")}
      </section>
      {rule}
      <form className="flex flex-col gap-2" data-form="change-password" onSubmit={(e) => void changePassword(e)}>
        <h3 className={sectionTitle}>{t("settings.security.changePw")}</h3>
        <p className={sectionText}>{props.isCloudMode ? t("settings.security.changePwCloudNote") : t("settings.security.changePwDesc")}</p>
        <input type="password" name="current_password" autoComplete="current-password" className={field}
          placeholder={t("settings.security.currentPw")} value={current} onChange={(e) => setCurrent(e.target.value)} />
        <input type="password" name="new_password" autoComplete="new-password" className={field}
          placeholder={t("settings.security.newPw")} value={next} onChange={(e) => setNext(e.target.value)} />
        <input type="password" name="confirm_password" autoComplete="new-password" className={field}
          placeholder={t("settings.security.confirmPw")} value={confirm} onChange={(e) => setConfirm(e.target.value)} />
        <MessageLine message={pwMessage} name="password" />
        <button type="submit" className={`${primaryButton} self-start`} disabled={pwBusy || current === "" || next === "" || confirm === ""}>
          {pwBusy ? t("settings.security.changing") : t("settings.security.changePwBtn")}
        </button>
      </form>
      {rule}
      <RecoveryCodes status={recovery} onStatus={(s) => { setRecovery(s); setStaleNotice(false); }} staleNotice={staleNotice} />
    </div>
  );
}
