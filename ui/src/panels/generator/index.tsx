// The generator: random passwords from chosen character classes with their strength, and
// passphrases of random words. Generation and scoring are native; a failure leaves what is shown.
// Password settings can be kept as named presets in local storage.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { copySecret } from "../../hooks/clipboard";
import { strengthLabelKey, strengthLevel } from "../../lib/strength";
import {
  addPreset, DEFAULT_GENERATOR_OPTIONS, GENERATOR_PRESETS_KEY, presetOptions, readPresets, type GeneratorPreset,
} from "../../lib/generatorPresets";
import type { GeneratorOptions, GeneratorPanelProps, PasswordStrength } from "../../types";

export const PASSPHRASE_SEPARATORS = [
  { value: "-", key: "generator.sepDash" },
  { value: ".", key: "generator.sepDot" },
  { value: "_", key: "generator.sepUnderscore" },
  { value: " ", key: "generator.sepSpace" },
  { value: "", key: "generator.sepNone" },
] as const;

const COPIED_MS = 1500;
const NO_STRENGTH: PasswordStrength = { score: 0, label: "", color: "#6e738d" };
const CLASSES = [
  ["upper", "generator.uppercase"],
  ["lower", "generator.lowercase"],
  ["digits", "generator.digits"],
  ["symbols", "generator.symbols"],
] as const;

function storedPresets(): GeneratorPreset[] {
  try {
    return readPresets(localStorage.getItem(GENERATOR_PRESETS_KEY));
  } catch {
    return [];
  }
}

function useCopied(): [string | null, (what: string, text: string) => void] {
  const [copied, setCopied] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = (what: string, text: string) => {
    if (text === "") return;
    copySecret(text).then(
      () => {
        setCopied(what);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(null), COPIED_MS);
      },
      () => {},
    );
  };
  return [copied, copy];
}

const button = "rounded-lg bg-surface0 px-3 py-1.5 text-xs text-text hover:bg-surface1";
const primary = "rounded-lg bg-mauve px-3 py-1.5 text-xs font-semibold text-base hover:bg-mauve-strong";

export default function GeneratorPanel({ onClose, onUsePassword }: GeneratorPanelProps) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language?.startsWith("en") ? "en" : "es";
  const [tab, setTab] = useState<"password" | "passphrase">("password");
  const [options, setOptions] = useState<GeneratorOptions>({ ...DEFAULT_GENERATOR_OPTIONS });
  const [password, setPassword] = useState("");
  const [strength, setStrength] = useState<PasswordStrength>(NO_STRENGTH);
  const [presets, setPresets] = useState<GeneratorPreset[]>(storedPresets);
  const [naming, setNaming] = useState(false);
  const [presetName, setPresetName] = useState("");
  const [wordCount, setWordCount] = useState(4);
  const [separator, setSeparator] = useState("-");
  const [phrase, setPhrase] = useState("");
  const [copied, copy] = useCopied();

  const generate = (opts: GeneratorOptions) => {
    api.generatePassword(opts).then((value) => {
      setPassword(value);
      api.passwordStrength(value).then(setStrength, () => {});
    }, () => {});
  };
  const generatePhrase = (count: number, sep: string) => {
    api.generatePassphrase(count, sep, lang).then(setPhrase, () => {});
  };

  useEffect(() => generate(DEFAULT_GENERATOR_OPTIONS), []);
  // Also when the interface language changes while the panel is open.
  useEffect(() => {
    setWordCount(4);
    setSeparator("-");
    generatePhrase(4, "-");
  }, [lang]);

  const change = (patch: Partial<GeneratorOptions>) => {
    const next = { ...options, ...patch };
    setOptions(next);
    generate(next);
  };

  const writePresets = (list: GeneratorPreset[]) => {
    setPresets(list);
    try {
      localStorage.setItem(GENERATOR_PRESETS_KEY, JSON.stringify(list));
    } catch {
      /* storage refused: the list lives while the panel is open */
    }
  };
  const savePreset = () => {
    if (presetName.trim() === "") return;
    writePresets(addPreset(presets, presetName, options));
    setPresetName("");
    setNaming(false);
  };
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") savePreset();
    if (event.key === "Escape") setNaming(false);
  };
  const applyPreset = (preset: GeneratorPreset) => {
    const next = presetOptions(preset);
    setOptions(next);
    generate(next);
  };

  const tabs = (
    <div className="flex gap-1 py-2" role="tablist">
      {(["password", "passphrase"] as const).map((name) => (
        <button key={name} type="button" role="tab" aria-selected={tab === name} onClick={() => setTab(name)}
          className={`flex-1 rounded-md px-2 py-1 text-xs ${tab === name ? "bg-mauve/20 text-mauve" : "text-overlay0 hover:text-text"}`}>
          {t(name === "password" ? "generator.tabPassword" : "generator.tabPassphrase")}
        </button>
      ))}
    </div>
  );

  const shown = (text: string) => (
    <div className="min-h-[3rem] rounded-lg border border-surface0 bg-base p-3 font-mono text-sm break-all text-text" data-generated>
      {text === "" ? <span className="text-overlay0">{t("generator.generating")}</span> : text}
    </div>
  );

  return (
    <PanelFrame name="generator" title={t("generator.title")} width="20rem" onClose={onClose} tabs={tabs}>
      {tab === "password" ? (
        <div className="flex flex-col gap-3">
          {(presets.length > 0 || naming) && (
            <div className="flex flex-wrap gap-1" data-presets>
              {presets.map((preset, index) => (
                <span key={`${index}-${preset.name}`} className="group flex items-center rounded-full bg-surface0 text-[11px]">
                  <button type="button" className="max-w-[80px] truncate py-0.5 pl-2 text-subtext1 hover:text-text" title={preset.name}
                    onClick={() => applyPreset(preset)}>
                    {preset.name}
                  </button>
                  <button type="button" aria-label="×" className="invisible px-1.5 text-overlay0 group-hover:visible hover:text-red"
                    onClick={() => writePresets(presets.filter((_, i) => i !== index))}>
                    ×
                  </button>
                </span>
              ))}
            </div>
          )}
          {naming && (
            <div className="flex gap-1">
              <input autoFocus name="preset_name" value={presetName} onChange={(e) => setPresetName(e.target.value)} onKeyDown={onNameKey}
                placeholder={t("generator.presetPlaceholder")}
                className="min-w-0 flex-1 rounded-md border border-surface0 bg-base px-2 py-1 text-xs focus:border-mauve focus:outline-none" />
              <button type="button" className={button} onClick={savePreset}>OK</button>
              <button type="button" className={button} onClick={() => setNaming(false)}>✕</button>
            </div>
          )}
          {shown(password)}
          <div className="flex flex-col gap-1">
            <div className="flex justify-between text-xs">
              <span className="text-overlay0">{t("generator.strength")}</span>
              <span style={{ color: strength.color }} data-strength-label>
                {strength === NO_STRENGTH ? "" : t(strengthLabelKey(strengthLevel(strength)))}
              </span>
            </div>
            <div className="h-1.5 overflow-hidden rounded-full bg-surface0">
              <div className="h-full rounded-full transition-all" style={{ width: `${strength.score}%`, background: strength.color }} />
            </div>
          </div>
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between text-overlay0">
              <span>{t("generator.length")}</span>
              <span className="text-text" data-length>{options.length}</span>
            </span>
            <input type="range" name="length" min={8} max={64} value={options.length} className="accent-mauve"
              onChange={(e) => change({ length: Number(e.target.value) })} />
          </label>
          <div className="grid grid-cols-2 gap-2">
            {CLASSES.map(([key, label]) => (
              <button key={key} type="button" role="switch" aria-checked={options[key]} data-option={key}
                onClick={() => change({ [key]: !options[key] })}
                className={`rounded-lg border px-2 py-1.5 text-xs ${options[key] ? "border-mauve/50 bg-mauve/15 text-mauve" : "border-surface0 text-overlay0"}`}>
                {t(label)}
              </button>
            ))}
          </div>
          <div className="flex gap-2">
            <button type="button" className={`${button} flex-1`} onClick={() => generate(options)}>{t("generator.regenerate")}</button>
            <button type="button" className={`${primary} flex-1`} onClick={() => copy("password", password)}>
              {copied === "password" ? t("generator.copied") : t("generator.copy")}
            </button>
            <button type="button" className={button} title={t("generator.savePreset")} aria-label={t("generator.savePreset")}
              onClick={() => setNaming((v) => !v)}>★</button>
          </div>
          {onUsePassword && (
            <button type="button" className={primary} onClick={() => { onUsePassword(password); onClose(); }}>{t("generator.use")}</button>
          )}
        </div>
      ) : (
        <div className="flex flex-col gap-3">
          {shown(phrase)}
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between text-overlay0">
              <span>{t("generator.words")}</span>
              <span className="text-text" data-words>{wordCount}</span>
            </span>
            <input type="range" name="words" min={2} max={8} value={wordCount} className="accent-mauve"
              onChange={(e) => { const n = Number(e.target.value); setWordCount(n); generatePhrase(n, separator); }} />
          </label>
          <label className="flex flex-col gap-1 text-xs">
            <span className="text-overlay0">{t("generator.separator")}</span>
            <select name="separator" value={separator} className="rounded-md border border-surface0 bg-base px-2 py-1 text-xs"
              onChange={(e) => { setSeparator(e.target.value); generatePhrase(wordCount, e.target.value); }}>
              {PASSPHRASE_SEPARATORS.map((s) => <option key={s.key} value={s.value}>{t(s.key)}</option>)}
            </select>
          </label>
          <div className="flex gap-2">
            <button type="button" className={`${button} flex-1`} onClick={() => generatePhrase(wordCount, separator)}>{t("generator.regenerate")}</button>
            <button type="button" className={`${primary} flex-1`} onClick={() => copy("phrase", phrase)}>
              {copied === "phrase" ? t("generator.copied") : t("generator.copy")}
            </button>
          </div>
          {onUsePassword && (
            <button type="button" className={primary} onClick={() => { onUsePassword(phrase); onClose(); }}>{t("generator.usePassphrase")}</button>
          )}
          <div className="text-center text-[11px] text-overlay0">{t("generator.vocabulary", { count: wordCount })}</div>
        </div>
      )}
    </PanelFrame>
  );
}
