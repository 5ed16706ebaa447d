// One entry as a card of the grid view. Secrets are read only when asked for: a login's copy
// buttons read the password each time; a note, card or identity reads its text once on the
// first opening and keeps it while the card stays. A password copy starts the clipboard
// countdown, and every other copy of a secret (the password through "open", a card's or
// document's number, a security code, a note, a custom field) is cleared after the same time;
// those values are masked on the face until revealed. A right click opens the card's menu. In
// selection mode the card is one button.

import { useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { ContextMenu, type ContextMenuItem } from "../../components/ContextMenu";
import { copySecret, copyToClipboard } from "../../hooks/clipboard";
import { useClipboardCountdown } from "../../hooks/useClipboardCountdown";
import { useTotpCode } from "../../hooks/useTotpCode";
import { entryTypeIcon, isWebUrl, noteText, parseCard, parseCustomFields, parseIdentity, sessionIconUrl, splitTags } from "../../lib/entries";
import { openUrl } from "../../platform";
import type { Entry } from "../../types";
import { NoteMarkdown } from "./NoteMarkdown";

export const OLD_PASSWORD_DAYS = 90;
const DAY_MS = 86_400_000;

export type EntryCardProps = {
  entry: Entry;
  onEdit: (entry: Entry) => void;
  onDelete: (id: number) => void;
  onToggleFavorite: (id: number) => void;
  getPassword: (id: number) => Promise<string>;
  clipboardClearSeconds: number;
  faviconBase: string;
  selectionMode?: boolean;
  isSelected?: boolean;
  onToggleSelect?: (id: number) => void;
};

/** A login unchanged for longer than OLD_PASSWORD_DAYS; an unreadable time is never old. */
export function isOldPassword(entry: Pick<Entry, "entry_type" | "updated_at">, now = Date.now()): boolean {
  const changed = Date.parse(entry.updated_at);
  return entry.entry_type === "password" && Number.isFinite(changed) && now - changed > OLD_PASSWORD_DAYS * DAY_MS;
}

/** Clears `flag` again after `ms`. */
function flash<T>(set: (v: T | null) => void, value: T, ms: number) {
  set(value);
  setTimeout(() => set(null), ms);
}

function DataRow({ label, value, masked, clearSeconds }: { label: string; value: string; masked?: boolean; clearSeconds: number }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(!masked);
  const [copied, setCopied] = useState<true | null>(null);
  if (value === "") return null;
  return (
    <div className="flex items-center gap-2 text-xs" data-row={label}>
      <span className="w-20 shrink-0 text-overlay0">{label}</span>
      <span className="min-w-0 flex-1 truncate font-mono">{shown ? value : "•".repeat(value.length)}</span>
      {masked && (
        <button type="button" title={shown ? t("common.hide") : t("common.show")} onClick={() => setShown((s) => !s)}>
          {shown ? "◌" : "◎"}
        </button>
      )}
      <button type="button" title={t("common.copy")}
        onClick={() => (masked ? copySecret(value, clearSeconds) : copyToClipboard(value)).then(() => flash(setCopied, true, 1500), () => {})}>
        {copied ? "✓" : "⊕"}
      </button>
    </div>
  );
}

function TotpRow({ id }: { id: number }) {
  const code = useTotpCode(id, true);
  const [copied, setCopied] = useState<true | null>(null);
  if (!code) return null;
  const urgent = code.seconds_remaining <= 5;
  return (
    <div className="flex items-center gap-2 rounded-md bg-base px-2 py-1 text-xs" data-totp-row>
      <span className="font-semibold text-overlay0">2FA</span>
      <span className={`flex-1 font-mono tracking-[0.3em] ${urgent ? "text-peach" : "text-mauve"}`} data-value>{code.code}</span>
      <span className={urgent ? "text-peach" : "text-overlay0"}>{code.seconds_remaining}s</span>
      <button type="button" onClick={() => navigator.clipboard.writeText(code.code).then(() => flash(setCopied, true, 1500), () => {})}>
        {copied ? "✓" : "⊕"}
      </button>
    </div>
  );
}

export function EntryCard(props: EntryCardProps) {
  const { t } = useTranslation();
  const { entry } = props;
  const [copyState, setCopyState] = useState<"copied" | "error" | null>(null);
  const [openState, setOpenState] = useState<"copied" | "error" | null>(null);
  const [userCopied, setUserCopied] = useState<true | null>(null);
  const [data, setData] = useState<{ open: boolean; loading: boolean; text: string | null }>({ open: false, loading: false, text: null });
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const countdown = useClipboardCountdown(props.clipboardClearSeconds);
  const login = entry.entry_type === "password";
  const markUsed = () => api.markEntryUsed(entry.id).catch(() => {});

  if (props.selectionMode) {
    return (
      <button type="button" data-entry-card={entry.id} onClick={() => props.onToggleSelect?.(entry.id)}
        className={`flex items-center gap-3 rounded-xl border p-4 text-left ${props.isSelected ? "border-mauve bg-mauve/10" : "border-surface0 bg-mantle"}`}>
        <span className={props.isSelected ? "text-mauve" : "text-overlay0"}>{props.isSelected ? "☑" : "☐"}</span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold" data-entry-title>{entry.title}</span>
          {entry.username && <span className="block truncate text-xs text-overlay0">{entry.username}</span>}
        </span>
        <span>{entryTypeIcon(entry.entry_type)}</span>
      </button>
    );
  }

  const copyPassword = async () => {
    try {
      await copyToClipboard(await props.getPassword(entry.id));
      countdown.start();
      void markUsed();
      flash(setCopyState, "copied", 1500);
    } catch {
      flash(setCopyState, "error", 2000);
    }
  };

  const copyAndOpen = async () => {
    try {
      await copySecret(await props.getPassword(entry.id), props.clipboardClearSeconds);
      void markUsed();
      flash(setOpenState, "copied", 2000);
      if (isWebUrl(entry.url)) openUrl(entry.url).catch(() => {});
    } catch {
      flash(setOpenState, "error", 2000);
    }
  };

  const copyUsername = () => {
    if (entry.username === "") return;
    copyToClipboard(entry.username).then(() => {
      flash(setUserCopied, true, 1500);
      void markUsed();
    }, () => {});
  };

  const toggleData = async () => {
    if (data.open) return setData((d) => ({ ...d, open: false }));
    if (data.text !== null) return setData((d) => ({ ...d, open: true }));
    setData({ open: false, loading: true, text: null });
    const text = await props.getPassword(entry.id).catch(() => "");
    setData({ open: true, loading: false, text });
  };

  const note = entry.entry_type === "note" && data.text !== null ? noteText(data.text, entry.notes) : "";
  const copyNote = () => note && copySecret(note, props.clipboardClearSeconds).catch(() => {});

  const menuItems: ContextMenuItem[] = [
    ...(login
      ? [
          { icon: "⊕", label: t("entryCard.copyPassword"), onClick: () => void copyPassword() },
          ...(entry.username ? [{ icon: "👤", label: t("entryCard.copyUsername"), onClick: copyUsername }] : []),
        ]
      : []),
    ...(entry.entry_type === "note" && data.text !== null ? [{ icon: "📋", label: t("entryCard.copyNote"), onClick: () => void copyNote() }] : []),
    "separator",
    { icon: entry.is_favorite ? "★" : "☆", label: entry.is_favorite ? t("entryCard.unfavorite") : t("entryCard.favorite"), onClick: () => props.onToggleFavorite(entry.id) },
    { icon: "✎", label: t("entryCard.edit"), onClick: () => props.onEdit(entry) },
    ...(login && entry.url ? ["separator" as const, { icon: "🌐", label: t("entryCard.openUrl"), onClick: () => void (isWebUrl(entry.url) && openUrl(entry.url).catch(() => {})) }] : []),
    "separator",
    { icon: "✕", label: t("entryCard.delete"), onClick: () => props.onDelete(entry.id), danger: true },
  ];

  const icon = sessionIconUrl(props.faviconBase, entry, 32);
  const card = entry.entry_type === "card" && data.text !== null ? parseCard(data.text) : null;
  const identity = entry.entry_type === "identity" && data.text !== null ? parseIdentity(data.text) : null;
  const noData = (r: Record<string, string> | null) => !r || Object.values(r).every((v) => v === "");
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };
  const action = "rounded-md bg-surface0 px-2 py-1 text-xs hover:bg-surface1";
  const clear = props.clipboardClearSeconds;

  return (
    <div data-entry-card={entry.id} onContextMenu={onContextMenu}
      className="group flex flex-col gap-2 rounded-xl border border-surface0 bg-mantle p-4 hover:border-surface1">
      <div className="flex items-center gap-3">
        <span className="flex h-9 w-9 shrink-0 items-center justify-center overflow-hidden rounded-lg bg-base text-lg">
          {!login ? entryTypeIcon(entry.entry_type) : icon ? (
            <img key={icon} src={icon} alt="" className="h-6 w-6" onError={(e) => (e.currentTarget.style.display = "none")} />
          ) : (entry.title.charAt(0).toUpperCase() || "?")}
        </span>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1.5">
            <span className="truncate text-sm font-semibold" data-entry-title>{entry.title}</span>
            {isOldPassword(entry) && <span className="h-2 w-2 shrink-0 rounded-full bg-yellow" title={t("entryCard.oldPassword", { days: OLD_PASSWORD_DAYS })} data-old-password />}
            {entry.has_totp && <span className="rounded bg-mauve/15 px-1 text-[10px] font-semibold text-mauve" title={t("entryCard.totp")}>2FA</span>}
          </div>
          {entry.entry_type !== "note" && entry.username && (
            <button type="button" onClick={copyUsername} className="block max-w-full truncate text-left text-xs text-overlay0 hover:text-text"
              title={entry.entry_type === "card" ? t("entryCard.holder") : entry.entry_type === "identity" ? t("entryCard.name") : t("entryCard.copyUsername")}>
              {userCopied ? "✓" : entry.username}
            </button>
          )}
        </div>
        <span className="hidden gap-1 group-hover:flex">
          <button type="button" className={entry.is_favorite ? "text-yellow" : "text-overlay0"} data-action="favorite"
            title={entry.is_favorite ? t("entryCard.unfavorite") : t("entryCard.favorite")} onClick={() => props.onToggleFavorite(entry.id)}>
            {entry.is_favorite ? "★" : "☆"}
          </button>
          <button type="button" className="text-overlay0 hover:text-text" title={t("entryCard.edit")} data-action="edit" onClick={() => props.onEdit(entry)}>✎</button>
          <button type="button" className="text-overlay0 hover:text-red" title={t("entryCard.delete")} data-action="delete" onClick={() => props.onDelete(entry.id)}>✕</button>
        </span>
      </div>
      {login && entry.url && (
        <button type="button" className="truncate text-left text-xs text-blue hover:underline" onClick={() => isWebUrl(entry.url) && openUrl(entry.url).catch(() => {})}>
          {entry.url}
        </button>
      )}
      {login ? (
        <div className="flex gap-2">
          <button type="button" className={action} data-copy="password" onClick={() => void copyPassword()}>
            {copyState === "error" ? t("entryCard.copyError")
              : copyState === "copied" ? `✓ ${countdown.remaining > 0 ? t("entryCard.clearsIn", { seconds: countdown.remaining }) : t("entryCard.copied")}`
              : t("entryCard.copy")}
          </button>
          {entry.url && (
            <button type="button" className={action} title={t("entryCard.openUrl")} onClick={() => void copyAndOpen()}>
              {openState === "error" ? t("entryCard.copyError") : openState === "copied" ? `✓ ${t("entryCard.copied")}` : t("entryCard.openUrlBtn")}
            </button>
          )}
        </div>
      ) : (
        <button type="button" className={`${action} self-start`} data-action="view-data" onClick={() => void toggleData()}>
          {data.loading ? t("entryCard.loading") : data.open ? t("entryCard.hideData") : entry.entry_type === "note" ? t("entryCard.viewNote") : t("entryCard.viewData")}
        </button>
      )}
      {login && entry.has_totp && <TotpRow id={entry.id} />}
      {data.open && entry.entry_type === "note" && (
        <div className="rounded-md bg-base p-2">
          {note ? <NoteMarkdown text={note} form="card" /> : <span className="text-xs text-overlay0">{t("entryCard.emptyNote")}</span>}
          {note && <button type="button" className="mt-1 text-[11px] text-blue hover:underline" data-action="copy-note-text" onClick={() => void copyNote()}>{t("noteLink.copyText")}</button>}
        </div>
      )}
      {data.open && entry.entry_type === "card" && (
        noData(card) ? <span className="text-xs text-overlay0">{t("entryCard.noData")}</span> : (
          <div className="flex flex-col gap-1">
            <DataRow label={t("entryCard.number")} value={card!.number} masked clearSeconds={clear} />
            <DataRow label={t("entryCard.expiry")} value={card!.expiry} clearSeconds={clear} />
            <DataRow label={t("entryCard.cvv")} value={card!.cvv} masked clearSeconds={clear} />
          </div>
        )
      )}
      {data.open && entry.entry_type === "identity" && (
        noData(identity) ? <span className="text-xs text-overlay0">{t("entryCard.noData")}</span> : (
          <div className="flex flex-col gap-1">
            <DataRow label={t("entryCard.docId")} value={identity!.id_number} masked clearSeconds={clear} />
            <DataRow label={t("entryCard.birthDate")} value={identity!.birth_date} clearSeconds={clear} />
            <DataRow label={t("entryCard.phone")} value={identity!.phone} clearSeconds={clear} />
            <DataRow label={t("entryCard.address")} value={identity!.address} clearSeconds={clear} />
          </div>
        )
      )}
      {parseCustomFields(entry.custom_fields).map((f, i) => <DataRow key={i} label={f.key} value={f.value} masked clearSeconds={clear} />)}
      {splitTags(entry.tags).length > 0 && (
        <div className="flex flex-wrap gap-1">
          {splitTags(entry.tags).map((tag) => <span key={tag} className="rounded bg-surface0 px-1.5 text-[10px] text-subtext1">{tag}</span>)}
        </div>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems} onClose={() => setMenu(null)} />}
    </div>
  );
}
