// The right pane of the split view: every field of one entry, each with its copy button. The
// secret is read whenever the shown entry or its last change differs; a copy of a secret (the
// password, a card's number or code, a document number, a note, an earlier secret from the
// history, which every kind shows) empties the clipboard again after the preference's seconds.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copyToClipboard } from "../../hooks/clipboard";
import { useClipboardCountdown } from "../../hooks/useClipboardCountdown";
import { useTotpCode } from "../../hooks/useTotpCode";
import { languageDate, SHORT_DATE_TIME } from "../../lib/dates";
import { entryTypeIcon, isWebUrl, noteText, parseCard, parseCustomFields, parseIdentity, sessionIconUrl, splitTags } from "../../lib/entries";
import { openUrl } from "../../platform";
import type { Entry, PasswordHistoryItem } from "../../types";
import { EntryHistory } from "./EntryHistory";
import { NoteMarkdown } from "./NoteMarkdown";

/** The copies that start the clearing countdown: every secret the detail can copy. */
const SECRET_COPY_KEYS = new Set(["password", "cvv", "number", "id_number", "note"]);
const FIELD_LABEL = "text-[11px] font-semibold uppercase tracking-wide text-overlay0";
/** The heading over a group of fields (custom fields, tags), set apart from a field's own label. */
const SECTION_HEADING = "border-b border-surface0 pb-1 text-[11px] font-semibold uppercase tracking-wide text-subtext1";

export type EntryDetailProps = {
  entry: Entry | null;
  onEdit: (entry: Entry) => void;
  onDelete: (id: number) => void;
  onToggleFavorite: (id: number) => void;
  /** Opens a share link for the entry; without it there is no share button. */
  onShare?: (entry: Entry) => void;
  getPassword: (id: number) => Promise<string>;
  clipboardClearSec: number;
  faviconBase: string;
};

export function TotpRing({ seconds }: { seconds: number }) {
  const circumference = 2 * Math.PI * 14;
  const urgent = seconds <= 5;
  return (
    <svg width="36" height="36" viewBox="0 0 36 36" data-totp-ring>
      <circle cx="18" cy="18" r="14" fill="none" className="stroke-surface0" strokeWidth="3" />
      <circle cx="18" cy="18" r="14" fill="none" strokeWidth="3" className={urgent ? "stroke-red" : "stroke-mauve"}
        strokeDasharray={`${(circumference * seconds) / 30} ${circumference}`} transform="rotate(-90 18 18)"
        style={{ transition: "stroke-dasharray 1s linear" }} />
      <text x="18" y="22" textAnchor="middle" className={`text-[11px] ${urgent ? "fill-red" : "fill-mauve"}`}>{seconds}</text>
    </svg>
  );
}

/** A TOTP code as the detail shows it: its first three digits, a space, and the rest. */
export function splitTotpCode(code: string): string {
  return code.length > 3 ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}

function DetailField(props: {
  label: string;
  value: string;
  /** What the box shows when it differs from what is copied. */
  shownValue?: string;
  copyKey: string;
  masked?: boolean;
  revealed?: boolean;
  onReveal?: () => void;
  mono?: boolean;
  extra?: React.ReactNode;
  labelExtra?: React.ReactNode;
  copied: string | null;
  failed: boolean;
  onCopy: (key: string, value: string) => void;
}) {
  const { t } = useTranslation();
  const shown = props.masked && !props.revealed ? "••••••••••••" : (props.shownValue ?? props.value);
  return (
    <div className="flex flex-col gap-1" data-field={props.copyKey}>
      <div className={FIELD_LABEL}>
        {props.label} {props.labelExtra}
      </div>
      <div className="flex items-center gap-2 rounded-lg border border-surface0 bg-mantle px-3 py-2">
        <span className={`min-w-0 flex-1 truncate text-sm ${props.mono ? "font-mono" : ""}`} data-value>{shown}</span>
        {props.extra}
        {props.masked && (
          <button type="button" className="text-xs text-subtext0 hover:text-text" onClick={props.onReveal}>
            {props.revealed ? t("common.hide") : t("common.show")}
          </button>
        )}
        <button type="button" disabled={props.value === ""} onClick={() => props.onCopy(props.copyKey, props.value)}
          className="rounded-md bg-surface0 px-2 py-1 text-xs hover:bg-surface1 disabled:opacity-40" data-copy={props.copyKey}>
          {props.failed ? "✕" : props.copied === props.copyKey ? "✓" : t("entryDetail.copyBtn")}
        </button>
      </div>
    </div>
  );
}

export function EntryDetail(props: EntryDetailProps) {
  const { t, i18n } = useTranslation();
  const { entry, getPassword, clipboardClearSec } = props;
  const [secret, setSecret] = useState<string | null>(null);
  const [history, setHistory] = useState<PasswordHistoryItem[]>([]);
  const [revealed, setRevealed] = useState(false);
  const [copied, setCopied] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const countdown = useClipboardCountdown(clipboardClearSec);
  const seconds = countdown.remaining;
  const totp = useTotpCode(entry?.id, entry?.has_totp ?? false);

  useEffect(() => {
    setSecret(null);
    setHistory([]);
    setRevealed(false);
    setCopied(null);
    countdown.reset();
    if (!entry) return;
    let live = true;
    getPassword(entry.id).then((s) => live && setSecret(s), () => live && setSecret(null));
    api.getPasswordHistory(entry.id).then((h) => live && setHistory(h), () => {});
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entry?.id, entry?.updated_at]);

  const onCopy = (key: string, value: string) => {
    if (!entry || value === "") return;
    copyToClipboard(value).then(
      () => {
        setCopied(key);
        setTimeout(() => setCopied((c) => (c === key ? null : c)), 1500);
        if (SECRET_COPY_KEYS.has(key)) countdown.start();
        if (key === "password") api.markEntryUsed(entry.id).catch(() => {});
      },
      () => {
        setFailed(true);
        setTimeout(() => setFailed(false), 2000);
      },
    );
  };

  if (!entry) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 text-overlay0" data-detail="empty">
        <div className="text-5xl">🔑</div>
        <div className="text-sm">{t("entryDetail.selectHint")}</div>
      </div>
    );
  }

  const field = { copied, failed, onCopy, revealed, onReveal: () => setRevealed((r) => !r) };
  const card = entry.entry_type === "card" && secret !== null ? parseCard(secret) : null;
  const identity = entry.entry_type === "identity" && secret !== null ? parseIdentity(secret) : null;
  const note = entry.entry_type === "note" ? noteText(secret, entry.notes) : "";
  const icon = sessionIconUrl(props.faviconBase, entry, 48);
  const typeWord = ["password", "note", "card", "identity"].includes(entry.entry_type) ? t(`entryDetail.types.${entry.entry_type}`) : entry.entry_type;
  const shownCustom = parseCustomFields(entry.custom_fields).filter((f) => f.value !== "");
  const tags = splitTags(entry.tags);

  return (
    <div className="flex h-full flex-col" data-detail={entry.id}>
      <div className="flex items-center gap-3 border-b border-surface0 bg-mantle px-6 py-4">
        <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-surface0 text-2xl">
          {icon ? <img key={icon} src={icon} alt="" className="h-8 w-8" onError={(e) => (e.currentTarget.style.display = "none")} /> : entryTypeIcon(entry.entry_type)}
        </div>
        <div className="min-w-0 flex-1">
          <div className="truncate text-lg font-semibold text-text" data-detail-title>{entry.title}</div>
          <div className="flex items-center gap-2 text-xs text-overlay0">
            {typeWord}
            {entry.has_totp && <span className="rounded bg-mauve/15 px-1.5 text-[10px] font-semibold text-mauve">2FA</span>}
            <span>· {entry.category}</span>
          </div>
        </div>
        <button type="button" title={entry.is_favorite ? t("entryDetail.unfavorite") : t("entryDetail.favorite")}
          className={`text-lg ${entry.is_favorite ? "text-yellow" : "text-overlay0 hover:text-yellow"}`} onClick={() => props.onToggleFavorite(entry.id)} data-action="favorite">
          {entry.is_favorite ? "★" : "☆"}
        </button>
        <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" onClick={() => props.onEdit(entry)} data-action="edit">
          ✎ {t("common.edit")}
        </button>
        {props.onShare && (
          <button type="button" className="rounded-lg bg-surface0 px-2 py-1.5 text-xs hover:bg-surface1" title={t("entryDetail.share")}
            onClick={() => props.onShare?.(entry)} data-action="share">📤</button>
        )}
        <button type="button" className="rounded-lg bg-red/10 px-3 py-1.5 text-xs text-red hover:bg-red/20" onClick={() => props.onDelete(entry.id)} data-action="delete">
          ✕ {t("common.delete")}
        </button>
      </div>
      <div className="flex flex-1 flex-col gap-4 overflow-y-auto px-6 py-5">
        {entry.entry_type === "password" && (
          <>
            {entry.username && <DetailField {...field} label={t("entryDetail.username")} value={entry.username} copyKey="username" />}
            {secret !== null && (
              <DetailField {...field} label={t("entryDetail.password")} value={secret} copyKey="password" masked mono
                labelExtra={seconds > 0 && <span className="normal-case text-yellow" data-countdown>{t("entryDetail.clearsIn", { seconds })}</span>} />
            )}
            {entry.url && (
              <DetailField {...field} label={t("entryDetail.url")} value={entry.url} copyKey="url"
                extra={isWebUrl(entry.url) && (
                  <button type="button" className="text-xs text-blue hover:underline" data-action="open-url" onClick={() => openUrl(entry.url).catch(() => {})}>
                    {t("entryDetail.open")}
                  </button>
                )} />
            )}
            {entry.has_totp && totp && (
              <DetailField {...field} label={t("entryDetail.totp")} value={totp.code} shownValue={splitTotpCode(totp.code)} copyKey="totp" mono
                extra={<TotpRing seconds={totp.seconds_remaining} />} />
            )}
          </>
        )}
        {entry.entry_type === "note" && note !== "" && (
          <div className="flex flex-col gap-1">
            <div className="flex items-center text-[11px] font-semibold uppercase tracking-wide text-overlay0">
              <span className="flex-1">{t("entryDetail.note")}</span>
              <button type="button" onClick={() => onCopy("note", note)} data-copy="note"
                className="rounded-md bg-surface0 px-2 py-1 text-xs font-normal normal-case text-text hover:bg-surface1">
                {failed ? "✕" : copied === "note" ? "✓" : t("entryDetail.copyBtn")}
              </button>
            </div>
            <div className="rounded-lg border border-surface0 bg-mantle px-4 py-3" data-field="note"><NoteMarkdown text={note} /></div>
          </div>
        )}
        {card && (
          <>
            {entry.username && <DetailField {...field} label={t("entryCard.holder")} value={entry.username} copyKey="username" />}
            {card.number && <DetailField {...field} label={t("entryDetail.cardNumber")} value={card.number} copyKey="number" masked mono />}
            {card.expiry && <DetailField {...field} label={t("entryDetail.expiry")} value={card.expiry} copyKey="expiry" />}
            {card.cvv && <DetailField {...field} label={t("entryDetail.cvv")} value={card.cvv} copyKey="cvv" masked mono />}
          </>
        )}
        {identity && (
          <>
            {entry.username && <DetailField {...field} label={t("entryCard.name")} value={entry.username} copyKey="username" />}
            {identity.id_number && <DetailField {...field} label={t("entryDetail.docNumber")} value={identity.id_number} copyKey="id_number" masked />}
            {identity.birth_date && <DetailField {...field} label={t("entryDetail.birthDate")} value={identity.birth_date} copyKey="birth_date" />}
            {identity.phone && <DetailField {...field} label={t("entryDetail.phone")} value={identity.phone} copyKey="phone" />}
            {identity.address && <DetailField {...field} label={t("entryDetail.address")} value={identity.address} copyKey="address" />}
          </>
        )}
        {shownCustom.length > 0 && (
          <div className="flex flex-col gap-3" data-section="custom-fields">
            <div className={SECTION_HEADING}>{t("entryDetail.customFields")}</div>
            {shownCustom.map((f, i) => (
              <DetailField {...field} key={i} label={f.key} value={f.value} copyKey={`custom${i}`} mono />
            ))}
          </div>
        )}
        {entry.notes && entry.entry_type !== "note" && (
          <div className="flex flex-col gap-1" data-field="notes">
            <div className={FIELD_LABEL}>{t("entryDetail.notes")}</div>
            <div className="rounded-lg border border-surface0 bg-mantle px-4 py-3"><NoteMarkdown text={entry.notes} /></div>
          </div>
        )}
        {tags.length > 0 && (
          <div className="flex flex-col gap-1" data-section="tags">
            <div className={SECTION_HEADING}>{t("entryDetail.tags")}</div>
            <div className="flex flex-wrap gap-1">
              {tags.map((tag) => <span key={tag} className="rounded-full bg-mauve/15 px-2 py-0.5 text-xs text-mauve">{tag}</span>)}
            </div>
          </div>
        )}
        <EntryHistory key={`${entry.id}/${entry.updated_at}`} entryId={entry.id} entryType={entry.entry_type} history={history} clipboardClearSec={clipboardClearSec} />
        <div className="mt-auto text-[11px] text-overlay0">
          {t("entryDetail.created")} {languageDate(entry.created_at, i18n.language, SHORT_DATE_TIME)} · {t("entryDetail.modified")} {languageDate(entry.updated_at, i18n.language, SHORT_DATE_TIME)}
        </div>
      </div>
    </div>
  );
}
