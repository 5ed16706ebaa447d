// The form that adds an entry or edits one of the four kinds. Card and identity data travel as
// JSON text in the password field and custom fields as JSON text, as the vault stores them.
//
// When editing, the stored secret is read first; until that read has answered, and after it
// failed, the form cannot be saved: saving then would send empty values and erase the stored
// password or card and identity data. A failed read is shown in the error line.
//
// Once the user changed anything, closing the dialog from the window around it asks first (the
// close guard "entry"); Escape inside the new-category field cancels only that field.

import { useEffect, useId, useMemo, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { useCloseGuard } from "../../components/closeGuard";
import { useDialogFocus } from "../../components/dialogFocus";
import { copySecret } from "../../hooks/clipboard";
import { confirmDialog } from "../../hooks/systemDialogs";
import { ENTRY_TYPE_ICONS, EMPTY_CARD, EMPTY_IDENTITY, parseCard, parseCustomFields, parseIdentity, splitTags } from "../../lib/entries";
import { historyStamp } from "../../lib/dates";
import { strengthLabelKey, strengthLevel, type StrengthLevel } from "../../lib/strength";
import type { CardData, CustomField, Entry, EntryInput, IdentityData, PasswordHistoryItem, PasswordStrength } from "../../types";

export const DUPLICATE_URL_CHECK_DELAY_MS = 600;

const STRENGTH_LEVEL_COLORS: Record<StrengthLevel, string> = {
  empty: "text-overlay0 bg-overlay0",
  veryWeak: "text-red bg-red",
  weak: "text-peach bg-peach",
  moderate: "text-yellow bg-yellow",
  strong: "text-green bg-green",
  veryStrong: "text-blue bg-blue",
};

const KINDS = ["password", "note", "card", "identity"] as const;

export type EntryDialogProps = {
  entry?: Entry;
  categories: string[];
  onSave: (input: EntryInput) => Promise<boolean>;
  onClose: () => void;
  error: string | null;
  clearError: () => void;
};

type SecretRead = "reading" | "ready" | { failed: string };

type Form = Omit<EntryInput, "custom_fields" | "tags"> & { entry_type: string; totp_secret: string };

// The look of every field; the width is given apart, so that a field of its own width (the
// custom field's label) is not widened by a full-width class that wins in the style sheet.
const fieldLook =
  "rounded-lg border border-surface0 bg-base px-3 py-2 text-[13px] text-text placeholder:text-overlay0 focus:border-mauve focus:outline-none";
const inputClass = `w-full ${fieldLook}`;

export const shapeCardNumber = (v: string) => v.replace(/\D/g, "").slice(0, 16);
export const shapeCvv = (v: string) => v.replace(/\D/g, "").slice(0, 4);
export function shapeExpiry(v: string): string {
  const kept = v.replace(/[^\d/]/g, "").slice(0, 5);
  return kept.length === 2 && !kept.includes("/") ? `${kept}/` : kept;
}

function Field(props: { label: ReactNode; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-subtext0">
      <span>{props.label}</span>
      {props.children}
    </label>
  );
}

export function EntryDialog(props: EntryDialogProps) {
  const { t } = useTranslation();
  const { entry, clearError } = props;
  const editing = entry !== undefined;
  const [form, setForm] = useState<Form>(() => ({
    title: entry?.title ?? "",
    username: entry?.username ?? "",
    password: "",
    url: entry?.url ?? "",
    notes: entry?.notes ?? "",
    category: entry?.category ?? "General",
    entry_type: entry?.entry_type ?? "password",
    totp_secret: "",
  }));
  const [card, setCard] = useState<CardData>({ ...EMPTY_CARD });
  const [identity, setIdentity] = useState<IdentityData>({ ...EMPTY_IDENTITY });
  const [fields, setFields] = useState<CustomField[]>(() => (entry ? parseCustomFields(entry.custom_fields) : []));
  const [tags, setTags] = useState(entry?.tags ?? "");
  const [secret, setSecret] = useState<SecretRead>(editing ? "reading" : "ready");
  const [strength, setStrength] = useState<PasswordStrength>({ score: 0, label: "Vacía", color: "" });
  const [breach, setBreach] = useState<"idle" | "checking" | number>("idle");
  const [duplicate, setDuplicate] = useState<string | null>(null);
  const [history, setHistory] = useState<PasswordHistoryItem[]>([]);
  const [showHistory, setShowHistory] = useState(false);
  const [copiedHistory, setCopiedHistory] = useState<number | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const [showGen, setShowGen] = useState(false);
  const [gen, setGen] = useState({ length: 20, upper: true, lower: true, digits: true, symbols: true });
  const [newCategory, setNewCategory] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [showCvv, setShowCvv] = useState(false);
  const [dirty, setDirty] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const dupTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Raised by every change of the form: a breach answer asked for before it belongs to a
  // password that may no longer be the one shown, and is dropped.
  const formChanges = useRef(0);

  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  useEffect(() => titleRef.current?.focus(), []);
  useDialogFocus(dialogRef);
  useEffect(() => () => clearTimeout(dupTimer.current), []);

  useEffect(() => {
    if (!entry) return;
    let live = true;
    api.getPassword(entry.id).then(
      (text) => {
        if (!live) return;
        if (entry.entry_type === "card") setCard(parseCard(text));
        else if (entry.entry_type === "identity") setIdentity(parseIdentity(text));
        else {
          setForm((f) => ({ ...f, password: text }));
          if (entry.entry_type === "password") void api.passwordStrength(text).then((s) => live && setStrength(s), () => {});
        }
        setSecret("ready");
      },
      (error: unknown) => live && setSecret({ failed: String(error) }),
    );
    if (entry.entry_type === "password")
      api.getPasswordHistory(entry.id).then((h) => live && setHistory(h), () => {});
    return () => {
      live = false;
    };
  }, [entry]);

  useCloseGuard("entry", dirty, () => confirmDialog(t("entryDialog.discardConfirm")));

  const touched = () => {
    clearError();
    formChanges.current++;
    setBreach("idle");
    setDirty(true);
  };

  const change = (key: keyof Form, value: string) => {
    touched();
    setForm((f) => ({ ...f, [key]: value }));
    if (key === "password") api.passwordStrength(value).then(setStrength, () => {});
    if (key === "url") scheduleDuplicateCheck(value);
  };

  const scheduleDuplicateCheck = (url: string) => {
    clearTimeout(dupTimer.current);
    const trimmed = url.trim();
    if (trimmed === "") {
      setDuplicate(null);
      return;
    }
    dupTimer.current = setTimeout(() => {
      api.findEntriesByUrl(trimmed).then(
        (found) => {
          const others = found.filter((e) => e.id !== entry?.id);
          setDuplicate(
            others.length === 0
              ? null
              : t("entryDialog.dupWarning", { count: others.length, titles: others.map((e) => e.title).join(", ") }),
          );
        },
        () => setDuplicate(null),
      );
    }, DUPLICATE_URL_CHECK_DELAY_MS);
  };

  const categoryChoices = useMemo(
    () => [...new Set([...props.categories, form.category])].filter((c) => c !== ""),
    [props.categories, form.category],
  );

  const secretReady = secret === "ready";
  const canSave = form.title.trim() !== "" && !saving && secretReady;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setSaving(true);
    const password =
      form.entry_type === "card"
        ? JSON.stringify({ number: card.number, expiry: card.expiry, cvv: card.cvv })
        : form.entry_type === "identity"
          ? JSON.stringify({ id_number: identity.id_number, birth_date: identity.birth_date, phone: identity.phone, address: identity.address })
          : form.password;
    await props.onSave({ ...form, password, custom_fields: JSON.stringify(fields.map((f) => ({ key: f.key, value: f.value }))), tags });
    setSaving(false);
  };

  const generate = () => {
    api.generatePassword(gen).then((value) => change("password", value), () => {});
  };

  const checkBreach = () => {
    const asked = formChanges.current;
    const current = () => asked === formChanges.current;
    setBreach("checking");
    api.checkHibp(form.password).then(
      (count) => current() && setBreach(count),
      () => current() && setBreach("idle"),
    );
  };

  const copyHistory = (item: PasswordHistoryItem) => {
    if (!entry) return;
    api
      .getHistoryPassword(item.id, entry.id)
      .then((text) => copySecret(text))
      .then(() => {
        setCopiedHistory(item.id);
        setTimeout(() => setCopiedHistory(null), 1500);
      })
      .catch(() => {});
  };

  const applyCategory = () => {
    const name = (newCategory ?? "").trim();
    if (name !== "") change("category", name);
    setNewCategory(null);
  };

  const level = strengthLevel(strength);
  const strengthColor = STRENGTH_LEVEL_COLORS[level];
  const kind = form.entry_type;
  const failure = typeof secret === "object" ? secret.failed : null;
  const errorText = failure ?? props.error;

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-base/80 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} data-dialog="entry" ref={dialogRef} tabIndex={-1} className="outline-none">
      <form
        onSubmit={submit}
        className="flex w-[420px] max-w-[calc(100vw-2rem)] flex-col rounded-xl border border-surface0 bg-mantle shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-surface0 px-5 py-3">
          <h2 id={titleId} className="text-sm font-semibold">{editing ? t("entryDialog.editTitle") : t("entryDialog.newTitle")}</h2>
          <button type="button" className="text-overlay0 hover:text-text" onClick={props.onClose} aria-label={t("common.close")}>
            ✕
          </button>
        </div>
        <div className="flex max-h-[calc(100vh-8rem)] flex-col gap-3 overflow-y-auto px-5 py-4">
          <div className="grid grid-cols-4 gap-1 rounded-lg bg-base p-1" role="tablist">
            {KINDS.map((k) => (
              <button
                key={k}
                type="button"
                role="tab"
                aria-selected={kind === k}
                className={`rounded-md px-1 py-1.5 text-xs ${kind === k ? "bg-mauve text-base font-semibold" : "text-subtext0 hover:bg-surface0"}`}
                onClick={() => change("entry_type", k)}
              >
                {ENTRY_TYPE_ICONS[k]} {t(`entryDialog.types.${k}`)}
              </button>
            ))}
          </div>
          <Field label={t("entryDialog.fields.title")}>
            <input
              ref={titleRef}
              name="title"
              className={inputClass}
              value={form.title}
              placeholder={t(`entryDialog.titlePlaceholders.${KINDS.includes(kind as never) ? kind : "password"}`)}
              onChange={(e) => change("title", e.target.value)}
            />
          </Field>
          {kind === "password" && (
            <>
              <Field label={t("entryDialog.fields.username")}>
                <input name="username" autoComplete="off" className={inputClass} value={form.username}
                  placeholder={t("entryDialog.fields.usernamePlaceholder")} onChange={(e) => change("username", e.target.value)} />
              </Field>
              <Field label={t("entryDialog.fields.url")}>
                <input name="url" type="text" inputMode="url" autoComplete="off" className={inputClass} value={form.url}
                  placeholder={t("entryDialog.fields.urlPlaceholder")} onChange={(e) => change("url", e.target.value)} />
              </Field>
              {duplicate && <div className="text-xs text-yellow">⚠ {duplicate}</div>}
              <Field label={t("entryDialog.fields.password")}>
                <div className="flex gap-1">
                  <input name="password" type={showPassword ? "text" : "password"} autoComplete="new-password"
                    className={`${inputClass} font-mono`} value={form.password} onChange={(e) => change("password", e.target.value)} />
                  <button type="button" title={t("entryDialog.fields.generatorTitle")} onClick={() => setShowGen((v) => !v)}
                    className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">⚙ {t("entryDialog.fields.generate")}</button>
                  <button type="button" onClick={() => setShowPassword((v) => !v)}
                    className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">{showPassword ? t("common.hide") : t("common.show")}</button>
                </div>
              </Field>
              {form.password !== "" && (
                <div className="flex items-center gap-2 text-xs">
                  <div className="h-1.5 flex-1 overflow-hidden rounded bg-surface0">
                    <div className={`h-full ${strengthColor.split(" ")[1]}`} style={{ width: `${strength.score}%` }} />
                  </div>
                  <span className={strengthColor.split(" ")[0]} data-strength={level}>{t(strengthLabelKey(level))}</span>
                  {breach === "idle" || breach === "checking" ? (
                    <button type="button" disabled={breach === "checking"} onClick={checkBreach} className="text-blue hover:underline disabled:opacity-60">
                      {breach === "checking" ? t("entryDialog.hibp.checking") : t("entryDialog.hibp.check")}
                    </button>
                  ) : breach > 0 ? (
                    <span className="text-red">{t("entryDialog.hibp.found", { count: breach })}</span>
                  ) : (
                    <span className="text-green">{t("entryDialog.hibp.safe")}</span>
                  )}
                </div>
              )}
              {showGen && (
                <div className="flex flex-col gap-2 rounded-lg border border-surface0 bg-base p-3 text-xs" data-quickgen>
                  <div className="font-semibold">{t("entryDialog.quickGen.title")}</div>
                  <label className="flex items-center gap-2">
                    {t("entryDialog.quickGen.length", { n: gen.length })}
                    <input type="range" min={8} max={64} value={gen.length} className="flex-1 accent-mauve"
                      onChange={(e) => setGen((g) => ({ ...g, length: Number(e.target.value) }))} />
                  </label>
                  <div className="flex gap-1">
                    {(["upper", "lower", "digits", "symbols"] as const).map((k) => (
                      <button key={k} type="button" onClick={() => setGen((g) => ({ ...g, [k]: !g[k] }))}
                        className={`rounded px-2 py-1 ${gen[k] ? "bg-mauve/20 text-mauve" : "bg-surface0 text-overlay0"}`}>
                        {t(`entryDialog.quickGen.${k}`)}
                      </button>
                    ))}
                    <button type="button" onClick={generate} className="ml-auto rounded bg-mauve px-2 py-1 font-semibold text-base">
                      {t("entryDialog.quickGen.useBtn")}
                    </button>
                  </div>
                </div>
              )}
              {editing && history.length > 0 && (
                <div className="text-xs">
                  <button type="button" className="text-subtext0" onClick={() => setShowHistory((v) => !v)}>
                    {showHistory ? "▾" : "▸"} {t("entryDialog.history", { count: history.length })}
                  </button>
                  {showHistory &&
                    history.map((h) => (
                      <div key={h.id} className="flex items-center justify-between py-0.5 text-overlay1">
                        <span>{historyStamp(h.changed_at)}</span>
                        <button type="button" className="text-blue" onClick={() => copyHistory(h)}>
                          {copiedHistory === h.id ? t("entryDialog.copiedHistory") : t("entryDialog.copyHistory")}
                        </button>
                      </div>
                    ))}
                </div>
              )}
              <Field
                label={
                  <>
                    {t("entryDialog.fields.totp")}
                    {editing && entry.has_totp && <span className="ml-1 text-green">{t("entryDialog.fields.totpActive")}</span>}
                  </>
                }
              >
                <input name="totp_secret" className={`${inputClass} font-mono`} value={form.totp_secret}
                  placeholder={editing && entry.has_totp ? t("entryDialog.fields.totpKeepPlaceholder") : t("entryDialog.fields.totpPlaceholder")}
                  onChange={(e) => change("totp_secret", e.target.value.replace(/\s/g, "").toUpperCase())} />
                <span className="text-[11px] text-overlay0">{t("entryDialog.fields.totpHint")}</span>
              </Field>
              <Field label={t("entryDialog.fields.notes")}>
                <textarea name="notes" rows={2} className={inputClass} value={form.notes}
                  placeholder={t("entryDialog.fields.notesOptionalPlaceholder")} onChange={(e) => change("notes", e.target.value)} />
              </Field>
            </>
          )}
          {kind === "note" && (
            <Field label={t("entryDialog.fields.notesPlaceholder")}>
              <textarea name="password" rows={7} className={inputClass} value={form.password}
                placeholder={t("entryDialog.fields.secretNote")} onChange={(e) => change("password", e.target.value)} />
            </Field>
          )}
          {/* An imported note may keep its text in the notes field: it stays in view and editable there. */}
          {kind === "note" && (entry?.notes ?? "") !== "" && (
            <Field label={t("entryDialog.fields.notes")}>
              <textarea name="notes" rows={4} className={inputClass} value={form.notes} onChange={(e) => change("notes", e.target.value)} />
            </Field>
          )}
          {kind === "card" && (
            <>
              <Field label={t("entryDialog.card.holder")}>
                <input name="username" className={inputClass} value={form.username} placeholder={t("entryDialog.card.holderPlaceholder")}
                  onChange={(e) => change("username", e.target.value)} />
              </Field>
              <Field label={t("entryDialog.card.number")}>
                <input name="card_number" inputMode="numeric" className={`${inputClass} font-mono`} value={card.number}
                  placeholder="1234 5678 9012 3456" onChange={(e) => { touched(); setCard((c) => ({ ...c, number: shapeCardNumber(e.target.value) })); }} />
              </Field>
              <div className="grid grid-cols-2 gap-2">
                <Field label={t("entryDialog.card.expiry")}>
                  <input name="card_expiry" className={inputClass} value={card.expiry} placeholder={t("entryDialog.card.expiryPlaceholder")}
                    onChange={(e) => { touched(); setCard((c) => ({ ...c, expiry: shapeExpiry(e.target.value) })); }} />
                </Field>
                <Field label={t("entryDialog.card.cvv")}>
                  <div className="flex gap-1">
                    <input name="card_cvv" type={showCvv ? "text" : "password"} inputMode="numeric" autoComplete="off"
                      className={`${fieldLook} w-full min-w-0`} value={card.cvv} placeholder="•••"
                      onChange={(e) => { touched(); setCard((c) => ({ ...c, cvv: shapeCvv(e.target.value) })); }} />
                    <button type="button" data-action="reveal-cvv" onClick={() => setShowCvv((v) => !v)}
                      className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">{showCvv ? t("common.hide") : t("common.show")}</button>
                  </div>
                </Field>
              </div>
              <Field label={t("entryDialog.card.notes")}>
                <input name="notes" className={inputClass} value={form.notes} placeholder={t("entryDialog.card.notesPlaceholder")}
                  onChange={(e) => change("notes", e.target.value)} />
              </Field>
            </>
          )}
          {kind === "identity" && (
            <>
              <Field label={t("entryDialog.identity.fullName")}>
                <input name="username" className={inputClass} value={form.username} placeholder={t("entryDialog.identity.fullNamePlaceholder")}
                  onChange={(e) => change("username", e.target.value)} />
              </Field>
              <div className="grid grid-cols-2 gap-2">
                <Field label={t("entryDialog.identity.docId")}>
                  <input name="id_number" className={inputClass} value={identity.id_number} placeholder={t("entryDialog.identity.docIdPlaceholder")}
                    onChange={(e) => { touched(); setIdentity((d) => ({ ...d, id_number: e.target.value })); }} />
                </Field>
                <Field label={t("entryDialog.identity.birthDate")}>
                  <input name="birth_date" className={inputClass} value={identity.birth_date} placeholder={t("entryDialog.identity.birthDatePlaceholder")}
                    onChange={(e) => { touched(); setIdentity((d) => ({ ...d, birth_date: e.target.value })); }} />
                </Field>
              </div>
              <Field label={t("entryDialog.identity.phone")}>
                <input name="phone" type="tel" className={inputClass} value={identity.phone} placeholder={t("entryDialog.identity.phonePlaceholder")}
                  onChange={(e) => { touched(); setIdentity((d) => ({ ...d, phone: e.target.value })); }} />
              </Field>
              <Field label={t("entryDialog.identity.address")}>
                <input name="address" className={inputClass} value={identity.address} placeholder={t("entryDialog.identity.addressPlaceholder")}
                  onChange={(e) => { touched(); setIdentity((d) => ({ ...d, address: e.target.value })); }} />
              </Field>
            </>
          )}
          <div className="flex flex-col gap-1 text-xs text-subtext0">
            <div className="flex items-center justify-between">
              <span>{t("entryDialog.fields.customFields")}</span>
              <button type="button" className="text-blue" onClick={() => { touched(); setFields((f) => [...f, { key: "", value: "" }]); }}>
                {t("common.add")}
              </button>
            </div>
            {fields.map((field, i) => (
              <div key={i} className="flex gap-1" data-custom-field>
                <input className={`${fieldLook} w-[7rem] shrink-0`} name="field_key" value={field.key} placeholder={t("entryDialog.fields.fieldLabel")}
                  onChange={(e) => { touched(); setFields((f) => f.map((x, j) => (j === i ? { ...x, key: e.target.value } : x))); }} />
                <input className={`${fieldLook} min-w-0 flex-1`} name="field_value" value={field.value} placeholder={t("entryDialog.fields.fieldValue")}
                  onChange={(e) => { touched(); setFields((f) => f.map((x, j) => (j === i ? { ...x, value: e.target.value } : x))); }} />
                <button type="button" className="px-1 text-overlay0 hover:text-red" onClick={() => { touched(); setFields((f) => f.filter((_, j) => j !== i)); }}>✕</button>
              </div>
            ))}
          </div>
          <Field label={t("entryDialog.fields.tags")}>
            <input name="tags" className={inputClass} value={tags} placeholder={t("entryDialog.fields.tagsPlaceholder")}
              onChange={(e) => { touched(); setTags(e.target.value); }} />
            {tags !== "" && (
              <div className="flex flex-wrap gap-1">
                {splitTags(tags).map((tag) => (
                  <span key={tag} className="rounded-full bg-mauve/15 px-2 py-0.5 text-[11px] text-mauve">{tag}</span>
                ))}
              </div>
            )}
          </Field>
          <Field label={t("entryDialog.fields.category")}>
            {newCategory === null ? (
              <div className="flex gap-1">
                <select name="category" className={inputClass} value={form.category} onChange={(e) => change("category", e.target.value)}>
                  {categoryChoices.map((c) => <option key={c} value={c}>{c}</option>)}
                </select>
                <button type="button" className="rounded-lg bg-surface0 px-3 hover:bg-surface1" onClick={() => setNewCategory("")}>+</button>
              </div>
            ) : (
              <div className="flex gap-1">
                <input autoFocus name="new_category" className={inputClass} value={newCategory} placeholder={t("entryDialog.fields.newCategory")}
                  onChange={(e) => setNewCategory(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      applyCategory();
                    } else if (e.key === "Escape") {
                      // Only this field is given up: the window must not see the key and close the dialog.
                      e.preventDefault();
                      e.stopPropagation();
                      setNewCategory(null);
                    }
                  }} />
                <button type="button" className="rounded-lg bg-surface0 px-3" onClick={applyCategory}>✓</button>
                <button type="button" className="rounded-lg bg-surface0 px-3" onClick={() => setNewCategory(null)}>✕</button>
              </div>
            )}
          </Field>
          {errorText && <div className="rounded-lg bg-red/10 px-3 py-2 text-xs text-red" role="alert">{errorText}</div>}
        </div>
        <div className="flex justify-end gap-2 border-t border-surface0 px-5 py-3">
          <button type="button" onClick={props.onClose} className="rounded-lg bg-surface0 px-4 py-2 text-sm hover:bg-surface1">
            {t("common.cancel")}
          </button>
          <button type="submit" disabled={!canSave} className="rounded-lg bg-mauve px-4 py-2 text-sm font-semibold text-base hover:bg-mauve-strong disabled:opacity-50">
            {saving ? t("entryDialog.saving") : editing ? t("entryDialog.save") : t("entryDialog.add")}
          </button>
        </div>
      </form>
      </div>
    </div>
  );
}

