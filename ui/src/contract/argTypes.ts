// What each argument type of the native command table is in TypeScript: the type a method of
// `api` must take for an argument of that type. Read by the contract test through the compiler.

import type { EntryInput, GeneratorOptions, TeamEntryInput } from "../types";

export type ArgTypeInTypeScript = {
  Text: string;
  I64: number;
  U64: number;
  Usize: number;
  I32: number;
  U32: number;
  Bool: boolean;
  Bytes: number[];
  EntryInput: EntryInput;
  TeamEntryInput: TeamEntryInput;
  GeneratorOptions: GeneratorOptions;
};
