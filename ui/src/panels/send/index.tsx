// Sends: share links for a password and/or a note, encrypted natively, that expire after a time
// or a number of views; and the user's own sends, listed and deleted. A created link is shown
// only here, once: its key is in the fragment and is kept nowhere.

import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { copySecret } from "../../hooks/clipboard";
import { alertDialog, confirmDialog } from "../../hooks/systemDialogs";
import { languageDate, SHORT_DATE_TIME } from "../../lib/dates";
import type { SendLink, SendPanelProps, SendSummary } from "../../types";
import { nativeError } from "../../i18n/nativeMessages";

export const SEND_EXPIRY_CHOICES: ReadonlyArray<[number, string]> = [[1, "1h"], [6, "6h"], [24, "1d"], [72, "3d"], [168, "7d"]];
export const SEND_VIEW_CHOICES: readonly number[] = [1, 3, 5, 10];


export default function SendPanel({ initialName, initialPassword, initialNote, onClose }: SendPanelProps) {
  const { t, i18n } = useTranslation();
  const localTime = (at: string) => languageDate(at, i18n.language, SHORT_DATE_TIME);
  const [tab, setTab] = useState<"create" | "list">(initialPassword || initialNote ? "create" : "list");
  const [name, setName] = useState(initialName ?? "");
  const [password, setPassword] = useState(initialPassword ?? "");
  const [note, setNote] = useState(initialNote ?? "");
  const [hours, setHours] = useState(24);
  const [views, setViews] = useState(1);
  const [busy, setBusy] = useState(false);
  const [link, setLink] = useState<SendLink | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [sends, setSends] = useState<SendSummary[]>([]);
  const [listLoading, setListLoading] = useState(false);

  useEffect(() => {
    if (tab !== "list") return;
    let live = true;
    setListLoading(true);
    api.cloudSendList().then((list) => live && setSends(list), () => {}).finally(() => live && setListLoading(false));
    return () => {
      live = false;
    };
  }, [tab]);

  const cannotCreate = busy || name.trim() === "" || (password === "" && note === "");
  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (cannotCreate) return;
    setBusy(true);
    setMessage(null);
    setLink(null);
    try {
      setLink(await api.cloudSendCreate(name.trim(), password, note, hours, views));
    } catch (thrown) {
      setMessage(nativeError(thrown));
    }
    setBusy(false);
  };

  const another = () => {
    setLink(null);
    setMessage(null);
    setName("");
    setPassword("");
    setNote("");
    setHours(24);
    setViews(1);
  };

  const copy = async () => {
    if (!link) return;
    await copySecret(link.url).then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    }, () => {});
  };

  const remove = async (send: SendSummary) => {
    if (!(await confirmDialog(t("send.deleteConfirm")))) return;
    try {
      await api.cloudSendDelete(send.id);
      setSends((list) => list.filter((s) => s.id !== send.id));
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const choice = (chosen: boolean) => `rounded-lg border px-2 py-1.5 text-xs ${chosen ? "border-mauve bg-mauve/15 text-mauve" : "border-surface0 text-subtext1 hover:bg-surface0"}`;
  const input = "w-full rounded-lg border border-surface0 bg-base px-3 py-2 text-sm text-text outline-none focus:border-mauve";

  const tabs = (
    <div className="flex gap-1" role="tablist">
      {(["create", "list"] as const).map((id) => (
        <button key={id} type="button" role="tab" aria-selected={tab === id} data-tab={id} onClick={() => setTab(id)}
          className={`px-3 py-2 text-xs ${tab === id ? "border-b-2 border-mauve text-mauve" : "text-overlay0 hover:text-text"}`}>
          {id === "create" ? t("send.tabCreate") : t("send.tabList")}
        </button>
      ))}
    </div>
  );
  const footer = (
    <div className="flex justify-end">
      <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" onClick={onClose}>{t("common.close")}</button>
    </div>
  );

  const now = Date.now();
  return (
    <PanelFrame name="send" icon="📤" title={t("send.title")} width="520px" maxHeight="85vh" onClose={onClose} tabs={tabs} footer={footer}>
      {tab === "create" && !link && (
        <form className="flex flex-col gap-3" data-form="send" onSubmit={(e) => void create(e)}>
          <div className="rounded-lg border border-blue/30 bg-blue/10 p-3 text-xs">
            <div className="font-semibold text-blue">{t("send.zeroKnowledgeTitle")}</div>
            <div className="text-subtext1">{t("send.zeroKnowledgeDesc")}</div>
          </div>
          <label className="flex flex-col gap-1 text-xs text-subtext1">{t("send.name")}
            <input required autoFocus maxLength={80} name="send_name" className={input} placeholder={t("send.namePlaceholder")} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="flex flex-col gap-1 text-xs text-subtext1">{t("send.password")}
            <input type="password" name="send_password" autoComplete="off" className={`${input} font-mono`} value={password} onChange={(e) => setPassword(e.target.value)} />
          </label>
          <label className="flex flex-col gap-1 text-xs text-subtext1">{t("send.note")}
            <textarea rows={3} name="send_note" className={input} placeholder={t("send.notePlaceholder")} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <div className="flex flex-col gap-1 text-xs text-subtext1">{t("send.expiresIn")}
            <div className="grid grid-cols-5 gap-1">
              {SEND_EXPIRY_CHOICES.map(([h, key]) => (
                <button key={h} type="button" className={choice(h === hours)} aria-pressed={h === hours} data-expiry={h} onClick={() => setHours(h)}>{t(`send.expiry.${key}`)}</button>
              ))}
            </div>
          </div>
          <div className="flex flex-col gap-1 text-xs text-subtext1">{t("send.maxViews")}
            <div className="grid grid-cols-4 gap-1">
              {SEND_VIEW_CHOICES.map((v) => (
                <button key={v} type="button" className={choice(v === views)} aria-pressed={v === views} data-views={v} onClick={() => setViews(v)}>{v}</button>
              ))}
            </div>
          </div>
          {message && <p className="text-xs text-red" role="alert" data-message="send">{message}</p>}
          <button type="submit" className="rounded-lg bg-mauve px-3 py-2 text-sm font-semibold text-base disabled:opacity-50" disabled={cannotCreate}>
            {busy ? t("common.saving") : t("send.createBtn")}
          </button>
        </form>
      )}
      {tab === "create" && link && (
        <div className="flex flex-col gap-3" data-send-created>
          <div className="rounded-lg border border-green/30 bg-green/10 p-3 text-xs">
            <div className="font-semibold text-green">{t("send.created")}</div>
            <div className="text-subtext1">{t("send.copyHint")}</div>
          </div>
          <div className="flex flex-col gap-1 text-xs text-subtext1">{t("send.shareLink")}
            <div className="flex gap-2">
              <input readOnly name="send_url" className={`${input} font-mono text-xs`} value={link.url} onFocus={(e) => e.currentTarget.select()} />
              <button type="button" className="rounded-lg bg-surface0 px-3 text-xs hover:bg-surface1" onClick={() => void copy()}>{copied ? "✓" : t("common.copy")}</button>
            </div>
          </div>
          <p className="text-xs text-yellow">⚠ {t("send.expireWarning", { date: localTime(link.expires_at) })}</p>
          <div className="flex gap-2">
            <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" data-action="create-another" onClick={another}>{t("send.createAnother")}</button>
            <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" onClick={onClose}>{t("common.close")}</button>
          </div>
        </div>
      )}
      {tab === "list" && (listLoading ? (
        <p className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</p>
      ) : sends.length === 0 ? (
        <p className="py-6 text-center text-sm text-overlay0">{t("send.empty")}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {sends.map((send) => {
            const expired = new Date(send.expires_at).getTime() < now;
            const spent = expired || send.view_count >= send.max_views;
            return (
              <li key={send.id} className={`flex items-center gap-2 rounded-lg bg-base px-3 py-2 ${spent ? "opacity-60" : ""}`} data-send={send.name} data-spent={spent}>
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm">{send.name}</div>
                  <div className="text-xs text-overlay0">
                    {t("send.viewsCount", { used: send.view_count, max: send.max_views })} · {expired ? t("send.expired") : t("send.expiresOn", { date: localTime(send.expires_at) })}
                  </div>
                </div>
                <button type="button" className="px-1 text-overlay0 hover:text-red" title={t("send.deleteTitle")} onClick={() => void remove(send)}>✕</button>
              </li>
            );
          })}
        </ul>
      ))}
    </PanelFrame>
  );
}
