// The generator's default options and its named presets, kept as a JSON list under the
// local-storage key "generator_presets" in the order they were saved.

import type { GeneratorOptions } from "../types";

export const DEFAULT_GENERATOR_OPTIONS: Readonly<GeneratorOptions> = Object.freeze({
  length: 20,
  upper: true,
  lower: true,
  digits: true,
  symbols: true,
});

export const GENERATOR_PRESETS_KEY = "generator_presets";

export type GeneratorPreset = { name: string; opts: Partial<GeneratorOptions> };

/** The stored presets; an absent key or text that is not a JSON list counts as none, and
 *  elements without a text name are left out. */
export function readPresets(stored: string | null): GeneratorPreset[] {
  if (stored === null) return [];
  try {
    const parsed: unknown = JSON.parse(stored);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (p): p is GeneratorPreset => !!p && typeof p === "object" && typeof p.name === "string" && (p.opts === undefined || typeof p.opts === "object"),
    ).map((p) => ({ name: p.name, opts: p.opts ?? {} }));
  } catch {
    return [];
  }
}

/** The options a preset applies: the defaults with each option it stores laid over them. */
export function presetOptions(preset: GeneratorPreset): GeneratorOptions {
  const out: GeneratorOptions = { ...DEFAULT_GENERATOR_OPTIONS };
  const opts = preset.opts ?? {};
  if (typeof opts.length === "number" && Number.isFinite(opts.length)) out.length = opts.length;
  for (const key of ["upper", "lower", "digits", "symbols"] as const) {
    if (typeof opts[key] === "boolean") out[key] = opts[key];
  }
  return out;
}

/** The list after saving the current options under `name`; unchanged for a blank name. */
export function addPreset(presets: GeneratorPreset[], name: string, options: GeneratorOptions): GeneratorPreset[] {
  const trimmed = name.trim();
  if (trimmed === "") return presets;
  return [...presets, { name: trimmed, opts: { ...options } }];
}
