// Reads the native command table (src/app/dispatch/command_table.cpp) as text, so that tests can
// hold the command client to it. Test support only; the program never imports it.
//
// What it expects of the C++ source, and nothing more, so that reformatting, line breaks,
// comments and namespace qualification do not matter:
// - A row is a call `<name>command("<command name>", <kind>, <takes>[, {<arg>, ...}])`, where
//   the function name ends in `command` (`command(`, `make_command(`, `ns::command(`) and its
//   first argument is a string literal. Calls whose first argument is not a literal (the
//   helper's own definition, `find_command(name)`) are not rows.
// - An argument is a call `<helper>("<key>", ...)`. A helper whose name starts with `required`
//   is a required argument, any other an optional one. Its type is the first further argument
//   that names a member of `enum class ArgType` (bare `I64` or qualified `ArgType::I64`); Text
//   when none does. Its default is the first further number or string literal, if any.
// - `static_assert(std::size(<table>) == N)`, when present, states how many rows there are.
// - The header declares `enum class ArgType { ... }`; its members are the argument types.

export type TableArg = {
  key: string;
  type: string;
  optional: boolean;
  /** The default the table records (a number or a text), or undefined when it has none. */
  defaultValue?: number | string;
};

export type TableRow = { name: string; args: TableArg[] };

export type CommandTable = { rows: TableRow[]; declaredCount: number | null };

/** The source with comments replaced by spaces; string and character literals are kept. */
export function stripComments(source: string): string {
  let out = "";
  let i = 0;
  while (i < source.length) {
    const c = source[i];
    const next = source[i + 1];
    if (c === '"' || c === "'") {
      const end = literalEnd(source, i);
      out += source.slice(i, end);
      i = end;
    } else if (c === "/" && next === "/") {
      while (i < source.length && source[i] !== "\n") i++;
      out += " ";
    } else if (c === "/" && next === "*") {
      const end = source.indexOf("*/", i + 2);
      i = end < 0 ? source.length : end + 2;
      out += " ";
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

/** Index just past the literal that opens at `start` (a backslash escapes the next character). */
function literalEnd(source: string, start: number): number {
  const quote = source[start];
  let i = start + 1;
  while (i < source.length && source[i] !== quote) i += source[i] === "\\" ? 2 : 1;
  return i + 1;
}

/** Index of the bracket that closes the one at `open`, skipping literals and nested brackets. */
function closingBracket(source: string, open: number): number {
  let depth = 0;
  for (let i = open; i < source.length; i++) {
    const c = source[i];
    if (c === '"' || c === "'") {
      i = literalEnd(source, i) - 1;
    } else if (c === "(" || c === "{" || c === "[") {
      depth++;
    } else if (c === ")" || c === "}" || c === "]") {
      depth--;
      if (depth === 0) return i;
    }
  }
  throw new Error(`unbalanced bracket at offset ${open}`);
}

/** The top-level comma-separated parts of `text`, trimmed. */
function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") i = literalEnd(text, i) - 1;
    else if (c === "(" || c === "{" || c === "[") depth++;
    else if (c === ")" || c === "}" || c === "]") depth--;
    else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  const last = text.slice(start).trim();
  if (last !== "") parts.push(last);
  return parts;
}

const STRING_LITERAL = /^"((?:[^"\\]|\\.)*)"$/;

function parseArg(text: string, argTypes: ReadonlySet<string>): TableArg {
  const call = /^([\w:]+)\s*\(/.exec(text);
  if (!call) throw new Error(`not an argument helper call: ${text}`);
  const helper = call[1].split("::").pop()!;
  const open = text.indexOf("(");
  const inner = splitTopLevel(text.slice(open + 1, closingBracket(text, open)));
  const key = STRING_LITERAL.exec(inner[0] ?? "");
  if (!key) throw new Error(`argument without a key literal: ${text}`);
  const arg: TableArg = { key: key[1], type: "Text", optional: !helper.startsWith("required") };
  let typed = false;
  for (const part of inner.slice(1)) {
    const name = part.split("::").pop()!;
    if (!typed && argTypes.has(name)) {
      arg.type = name;
      typed = true;
      continue;
    }
    if (arg.defaultValue !== undefined) continue;
    const text = STRING_LITERAL.exec(part);
    if (text) arg.defaultValue = JSON.parse(`"${text[1]}"`) as string;
    else if (/^-?\d+$/.test(part)) arg.defaultValue = Number(part);
  }
  return arg;
}

/** The members of `enum class ArgType` in the header's text. */
export function parseArgTypes(header: string): Set<string> {
  const body = /enum\s+class\s+ArgType\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}/.exec(stripComments(header));
  if (!body) throw new Error("no `enum class ArgType` in the header");
  return new Set(body[1].split(",").map((m) => m.split("=")[0].trim()).filter((m) => m !== ""));
}

/** Every row of the table source, in the order written. */
export function parseCommandTable(source: string, argTypes: ReadonlySet<string>): CommandTable {
  const code = stripComments(source);
  const rows: TableRow[] = [];
  const rowStart = /\b[\w:]*command\s*\(\s*"/g;
  for (let match = rowStart.exec(code); match; match = rowStart.exec(code)) {
    const open = code.indexOf("(", match.index);
    const close = closingBracket(code, open);
    const parts = splitTopLevel(code.slice(open + 1, close));
    const name = STRING_LITERAL.exec(parts[0])![1];
    const list = parts.slice(1).find((p) => p.startsWith("{"));
    const args = list ? splitTopLevel(list.slice(1, -1)).map((a) => parseArg(a, argTypes)) : [];
    rows.push({ name, args });
    rowStart.lastIndex = close + 1;
  }
  const declared = /static_assert\s*\(\s*std::size\s*\(\s*\w+\s*\)\s*==\s*(\d+)/.exec(code);
  return { rows, declaredCount: declared ? Number(declared[1]) : null };
}
