import { describe, expect, it } from "vitest";
import { addPreset, DEFAULT_GENERATOR_OPTIONS, presetOptions, readPresets } from "./generatorPresets";

describe("generator presets", () => {
  it.each([
    ["absent", null, []],
    ["not JSON", "{oops", []],
    ["JSON but not a list", '{"name":"x"}', []],
    ["a list with one good and one nameless element", '[{"name":"PIN","opts":{"length":8}},{"opts":{}}]', [{ name: "PIN", opts: { length: 8 } }]],
  ])("reading %s", (_what, stored, presets) => {
    expect(readPresets(stored)).toEqual(presets);
  });

  it("a preset without some option takes it from the defaults", () => {
    expect(presetOptions({ name: "x", opts: { length: 12, symbols: false } })).toEqual({ ...DEFAULT_GENERATOR_OPTIONS, length: 12, symbols: false });
  });

  it("a blank name saves nothing; a name is trimmed and the options copied", () => {
    const options = { ...DEFAULT_GENERATOR_OPTIONS, length: 30 };
    expect(addPreset([], "   ", options)).toEqual([]);
    const saved = addPreset([], "  Larga ", options);
    options.length = 8;
    expect(saved).toEqual([{ name: "Larga", opts: { ...DEFAULT_GENERATOR_OPTIONS, length: 30 } }]);
  });
});
