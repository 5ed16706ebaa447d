// @vitest-environment node
// Holds the command client to the native command table: every row has exactly one method, every
// method names a row, sends that row's argument keys in its order, takes each argument with the
// type the row gives (through the TypeScript compiler, so `id: string` for an integer id fails),
// leaves optional arguments optional, and falls back only to the table's default or to none.

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { beforeAll, describe, expect, it } from "vitest";
import { api, shellCommands } from "../api";
import { connect } from "../platform/core";
import { parseArgTypes, parseCommandTable, type TableRow } from "./commandTable";

const repo = (path: string) => fileURLToPath(new URL(`../../../${path}`, import.meta.url));
const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

const argTypes = parseArgTypes(readFileSync(repo("src/app/dispatch/command_table.hpp"), "utf8"));
const table = parseCommandTable(readFileSync(repo("src/app/dispatch/command_table.cpp"), "utf8"), argTypes);
const rowByName = new Map(table.rows.map((row) => [row.name, row]));

/** Arguments that choose only the form a reply crosses in, which the client sets itself instead of
 *  taking them from its caller (it turns the reply back into what the caller expects). */
const WIRE_FORM: Record<string, Record<string, unknown>> = { get_entries: { columns: true } };
const isWireForm = (command: string, key: string, value: unknown) =>
  WIRE_FORM[command] !== undefined && key in WIRE_FORM[command] && WIRE_FORM[command][key] === value;

type Method = (...args: unknown[]) => Promise<unknown>;
const clients: Record<string, Record<string, Method>> = { api, shellCommands } as never;

type Param = { name: string; type: ts.Type; optional: boolean };
type Compiled = {
  checker: ts.TypeChecker;
  params: Map<string, Param[]>;
  expected: Map<string, ts.Type>;
};

/** Parameter lists of every client method and the expected TypeScript type of every table type. */
function compile(): Compiled {
  const apiFile = here("../api.ts");
  const typesFile = here("./argTypes.ts");
  const program = ts.createProgram([apiFile, typesFile], {
    strict: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    skipLibCheck: true,
    noEmit: true,
    types: [],
  });
  const checker = program.getTypeChecker();
  const exportsOf = (file: string) => checker.getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(file)!)!);

  const params = new Map<string, Param[]>();
  for (const client of exportsOf(apiFile).filter((s) => s.name in clients)) {
    for (const method of checker.getTypeOfSymbol(client).getProperties()) {
      const signature = checker.getTypeOfSymbol(method).getCallSignatures()[0];
      params.set(`${client.name}.${method.name}`, signature.parameters.map((p) => ({
        name: p.name,
        type: checker.getTypeOfSymbol(p),
        optional: checker.isOptionalParameter(p.valueDeclaration as ts.ParameterDeclaration),
      })));
    }
  }
  const mapping = exportsOf(typesFile).find((s) => s.name === "ArgTypeInTypeScript")!;
  const expected = new Map(
    checker.getDeclaredTypeOfSymbol(mapping).getProperties().map((p) => [p.name, checker.getTypeOfSymbol(p)]),
  );
  return { checker, params, expected };
}

type Sent = { cmd: string; args: Record<string, unknown> };

/** What one method sends when each parameter is a distinct marker object. */
async function sentWithMarkers(method: Method, count: number): Promise<Sent> {
  const sent: Sent[] = [];
  connect(() => ({ call: async (cmd, args) => void sent.push({ cmd, args }), subscribe: () => {} }));
  await method(...Array.from({ length: count }, (_, index) => ({ marker: index })));
  expect(sent).toHaveLength(1);
  return sent[0];
}

async function sentWithNothing(method: Method): Promise<Sent> {
  const sent: Sent[] = [];
  connect(() => ({ call: async (cmd, args) => void sent.push({ cmd, args }), subscribe: () => {} }));
  await method();
  return sent[0];
}

const markerIndex = (value: unknown) =>
  typeof value === "object" && value !== null && "marker" in value ? (value as { marker: number }).marker : null;

let compiled: Compiled;
const methodNames = Object.entries(clients).flatMap(([client, methods]) => Object.keys(methods).map((m) => `${client}.${m}`));
const methodOf = (qualified: string) => {
  const [client, name] = qualified.split(".");
  return clients[client][name];
};
const rowOf = new Map<string, TableRow>();

beforeAll(async () => {
  compiled = compile();
  for (const qualified of methodNames) {
    const sent = await sentWithNothing(methodOf(qualified));
    const row = rowByName.get(sent.cmd);
    if (row) rowOf.set(qualified, row);
  }
}, 60_000);

describe("the command table as read", () => {
  it("holds as many rows as it declares", () => {
    expect(table.rows.length).toBeGreaterThan(0);
    if (table.declaredCount !== null) expect(table.rows).toHaveLength(table.declaredCount);
  });

  it("has a TypeScript type for every argument type", () => {
    expect([...argTypes].filter((t) => !compiled.expected.has(t))).toEqual([]);
  });
});

describe("command client against the command table", () => {
  it("names only commands of the table", () => {
    expect(methodNames.filter((m) => !rowOf.has(m))).toEqual([]);
  });

  it("has exactly one method per row", () => {
    const callers = new Map<string, string[]>();
    for (const [method, row] of rowOf) callers.set(row.name, [...(callers.get(row.name) ?? []), method]);
    expect(table.rows.filter((row) => callers.get(row.name)?.length !== 1).map((row) => [row.name, callers.get(row.name) ?? []]))
      .toEqual([]);
  });

  it.each(methodNames)("%s sends its row's keys in order, typed as the row says", async (qualified) => {
    const row = rowOf.get(qualified);
    expect(row, "names a command of the table").toBeDefined();
    const { checker, expected } = compiled;
    const params = compiled.params.get(qualified)!;
    const sent = await sentWithMarkers(methodOf(qualified), params.length);
    expect(Object.keys(sent.args)).toEqual(row!.args.map((a) => a.key));

    const problems: string[] = [];
    const sameType = (param: Param, want: ts.Type) => {
      const have = checker.getNonNullableType(param.type);
      return checker.isTypeAssignableTo(have, want) && checker.isTypeAssignableTo(want, have);
    };
    const accepts = (param: Param, type: ts.Type) => checker.isTypeAssignableTo(type, param.type);
    for (const arg of row!.args) {
      const value = sent.args[arg.key];
      if (isWireForm(row!.name, arg.key, value)) continue;
      const want = expected.get(arg.type)!;
      const direct = markerIndex(value);
      // A parameter sent as is, or an object built from several parameters (team entries).
      const fields: Array<[Param, ts.Type, string]> = [];
      if (direct !== null) {
        fields.push([params[direct], want, arg.key]);
      } else if (typeof value === "object" && value !== null) {
        const wantFields = want.getProperties().map((p) => p.name).sort();
        if (JSON.stringify(Object.keys(value).sort()) !== JSON.stringify(wantFields)) {
          problems.push(`${arg.key}: sends keys ${Object.keys(value).sort()}, the type has ${wantFields}`);
        }
        for (const [field, inner] of Object.entries(value)) {
          const index = markerIndex(inner);
          const prop = want.getProperty(field);
          if (index === null || !prop) problems.push(`${arg.key}.${field}: not taken from a parameter`);
          else fields.push([params[index], checker.getTypeOfSymbol(prop), `${arg.key}.${field}`]);
        }
      } else {
        problems.push(`${arg.key}: sends a fixed value instead of a parameter`);
      }
      for (const [param, type, where] of fields) {
        if (!sameType(param, type)) {
          problems.push(`${where}: takes ${checker.typeToString(param.type)}, the table says ${arg.type} (${checker.typeToString(type)})`);
        }
        const nullable = accepts(param, checker.getNullType()) || accepts(param, checker.getUndefinedType());
        if (!arg.optional && (nullable || param.optional)) problems.push(`${where}: required, but may be left out or null`);
        if (arg.optional && !param.optional) problems.push(`${where}: optional, but must be passed`);
      }
    }
    expect(problems).toEqual([]);
  });

  it.each(methodNames)("%s falls back only to the table's default or to none", async (qualified) => {
    const row = rowOf.get(qualified)!;
    const sent = await sentWithNothing(methodOf(qualified));
    for (const arg of row.args.filter((a) => a.optional)) {
      const value = sent.args[arg.key];
      if (value === null || value === undefined || isWireForm(row.name, arg.key, value)) continue;
      expect(value, `${arg.key} of ${row.name}`).toBe(arg.defaultValue);
    }
  });
});
