// @vitest-environment node
// Holds the front end to its layout (README.md, "Where things go"): imports go one way, from the
// entry through the window shells and the views down to components and hooks and then to the
// base (api, platform, types, lib, translations); a view never imports another view; components
// make no command calls; panels are loaded on demand; colours come from the theme tokens.

import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SRC = dirname(fileURLToPath(import.meta.url));

type Layer = "entry" | "shell" | "view" | "component" | "hook" | "api" | "platform" | "types" | "lib" | "base" | "test-support";

type Place = { layer: Layer; unit: string };

/** The layer of a file (path relative to src, with "/"), and the unit inside which its files may
 *  import each other freely (one window shell, one screen, panel or dialog). */
function placeOf(path: string): Place {
  const [first, second] = path.split("/");
  const top = first.replace(/\.tsx?$/, "");
  const unitOf = (name: string) => `${top}/${name.replace(/\.tsx?$/, "")}`;
  switch (top) {
    case "index":
    case "app":
      // The entry script and the application it loads once the splash is painted.
      return { layer: "entry", unit: "entry" };
    case "shells":
      return { layer: "shell", unit: unitOf(second) };
    case "screens":
    case "panels":
    case "dialogs":
      return { layer: "view", unit: unitOf(second) };
    case "components":
      return { layer: "component", unit: top };
    case "hooks":
      return { layer: "hook", unit: top };
    case "api":
      return { layer: "api", unit: top };
    case "platform":
      return { layer: "platform", unit: top };
    case "types":
      return { layer: "types", unit: top };
    case "lib":
      return { layer: "lib", unit: top };
    case "contract":
      return { layer: "test-support", unit: top };
    default:
      // Translations, shortcut defaults, the splash, the style sheet.
      return { layer: "base", unit: top };
  }
}

/** What each layer may import, besides files of its own unit. */
const MAY_IMPORT: Record<Layer, Layer[]> = {
  entry: ["shell", "view", "component", "hook", "api", "platform", "types", "lib", "base"],
  shell: ["view", "component", "hook", "api", "platform", "types", "lib", "base"],
  view: ["component", "hook", "api", "platform", "types", "lib", "base"],
  component: ["component", "types", "lib", "base"],
  hook: ["hook", "api", "platform", "types", "lib", "base"],
  api: ["platform", "types"],
  platform: ["platform"],
  types: ["types"],
  lib: ["lib", "types"],
  base: ["base", "types", "lib"],
  "test-support": ["entry", "shell", "view", "component", "hook", "api", "platform", "types", "lib", "base", "test-support"],
};

type ImportLine = { specifier: string; dynamic: boolean; line: number };

/** The modules a source text imports: `import ... from`, `export ... from`, side-effect imports
 *  and `import("...")`. An import clause holds no `=`, `;`, quote or parenthesis, so code that
 *  merely contains the word "from" is not taken for one. */
function importsOf(source: string): ImportLine[] {
  const found: ImportLine[] = [];
  const lineAt = (index: number) => source.slice(0, index).split("\n").length;
  const statics = /(?:^|\n)[ \t]*(?:import|export)\s+(?:[^;()"'=]*?\s+from\s*)?["']([^"']+)["']/g;
  for (const m of source.matchAll(statics)) found.push({ specifier: m[1], dynamic: false, line: lineAt(m.index + m[0].indexOf(m[1])) });
  for (const m of source.matchAll(/\bimport\(\s*["']([^"']+)["']\s*\)/g)) found.push({ specifier: m[1], dynamic: true, line: lineAt(m.index) });
  return found;
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path);

function sourceFiles(dir = SRC): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const full = join(dir, d.name);
    if (d.isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(d.name) ? [relative(SRC, full).split("\\").join("/")] : [];
  });
}

/** The file a relative specifier names, relative to src; null for a package. */
function resolveImport(from: string, specifier: string, files: Set<string>): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = normalize(join(dirname(from), specifier)).split("\\").join("/");
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  // Not among the files: a style sheet or JSON file, or (in the checks below) a file left out.
  return /\.\w+$/.test(base) ? base : `${base}.ts`;
}

/** Every way `files` (path → text) break the layout. */
function layoutProblems(files: Map<string, string>): string[] {
  const names = new Set(files.keys());
  const problems: string[] = [];
  for (const [path, text] of files) {
    if (isTest(path)) continue;
    const from = placeOf(path);
    for (const { specifier, dynamic, line } of importsOf(text)) {
      const target = resolveImport(path, specifier, names);
      if (target === null) continue;
      const to = placeOf(target);
      const where = `${path}:${line} imports ${specifier}`;
      if (from.unit === to.unit && from.layer === to.layer) continue;
      if ((to.layer === "view" || to.layer === "shell") && from.layer === to.layer) {
        problems.push(`${where}: a ${from.layer} never imports another ${to.layer}`);
      } else if (!MAY_IMPORT[from.layer].includes(to.layer)) {
        problems.push(`${where}: a ${from.layer} may not import a ${to.layer}`);
      } else if (target.startsWith("panels/") && !dynamic) {
        problems.push(`${where}: panels are loaded on demand, with import()`);
      }
    }
  }
  return problems;
}

/** Hex colours written into class lists (`text-[#6e738d]`, `bg-[#ed8796]/20`). */
function hexColourClasses(files: Map<string, string>): string[] {
  const found: string[] = [];
  for (const [path, text] of files) {
    if (isTest(path)) continue;
    text.split("\n").forEach((line, i) => {
      for (const m of line.matchAll(/[\w:-]*-\[(?:color:)?#[0-9a-fA-F]{3,8}\](?:\/[\d.]+)?/g)) found.push(`${path}:${i + 1} ${m[0]}`);
    });
  }
  return found;
}

const tree = new Map(sourceFiles().map((path) => [path, readFileSync(join(SRC, path), "utf8")]));

describe("front-end layout", () => {
  it("the sources keep the import rules", () => {
    expect(layoutProblems(tree)).toEqual([]);
  });

  it("no class list carries a hex colour", () => {
    expect(hexColourClasses(tree)).toEqual([]);
  });

  it("finds every kind of import line", () => {
    const lines = importsOf(
      [
        'import { a } from "./a";',
        'import type {\n  B,\n  C,\n} from "../types";',
        'import "./style.css";',
        'export * from "./d";',
        "const Panel = lazy(() => import('../../panels/trash'));",
        'export const text = "comes from somewhere";',
        'export function f(x = "from") { return x; }',
      ].join("\n"),
    );
    expect(lines.map((l) => [l.specifier, l.dynamic])).toEqual([
      ["./a", false],
      ["../types", false],
      ["./style.css", false],
      ["./d", false],
      ["../../panels/trash", true],
    ]);
  });

  it.each([
    ["a view importing another view", "panels/trash/TrashPanel.tsx", 'import { X } from "../health/HealthPanel";', /never imports another view/],
    ["a component calling commands", "components/Row.tsx", 'import { api } from "../api";', /component may not import a api/],
    ["a component using a hook", "components/Row.tsx", 'import { useCommand } from "../hooks/useCommand";', /component may not import a hook/],
    ["a hook importing a view", "hooks/useX.ts", 'import { S } from "../screens/SignIn";', /hook may not import a view/],
    ["the api importing a hook", "api.ts", 'import { useCommand } from "./hooks/useCommand";', /api may not import a hook/],
    ["one window shell importing the other", "shells/main/VaultApp.tsx", 'import { Q } from "../quickaccess/QuickAccessWindow";', /never imports another shell/],
    ["a panel imported statically", "shells/main/MainWindow.tsx", 'import TrashPanel from "../../panels/trash";', /loaded on demand/],
    ["the program importing test support", "lib/x.ts", 'import { y } from "../contract/commandTable";', /lib may not import a test-support/],
  ])("refuses %s", (_name, path, source, problem) => {
    const files = new Map([[path, source]]);
    expect(layoutProblems(files)).toEqual([expect.stringMatching(problem)]);
  });

  it.each([
    ["a panel loaded with import()", "shells/main/MainWindow.tsx", "const P = lazy(() => import('../../panels/trash'));"],
    ["files of one panel importing each other", "panels/trash/TrashPanel.tsx", 'import { Row } from "./TrashRow";'],
    ["a view using components, hooks and the api", "dialogs/entry/EntryDialog.tsx",
      'import { PanelFrame } from "../../components/PanelFrame";\nimport { useCommand } from "../../hooks/useCommand";\nimport { api } from "../../api";'],
    ["a test importing whatever it tests", "components/Row.test.tsx", 'import { connect } from "../platform/core";'],
  ])("allows %s", (_name, path, source) => {
    expect(layoutProblems(new Map([[path, source]]))).toEqual([]);
  });

  it("finds hex colours in class lists but not elsewhere", () => {
    const files = new Map([
      ["components/A.tsx", 'const c = "text-[#6e738d] hover:bg-[#ed8796]/20 bg-mantle";\nconst strength = "#a6da95";'],
    ]);
    expect(hexColourClasses(files)).toEqual(["components/A.tsx:1 text-[#6e738d]", "components/A.tsx:1 hover:bg-[#ed8796]/20"]);
  });
});
