// The import formats of the import panel and the parser of each (file text in, entries or the
// reason the file is not of that format out).

import { parseBitwardenJson, readBitwardenForVault, withUntitledNamed } from "./bitwardenJson";
import type { ImportParse } from "./importResult";
import { parseKeePassXml } from "./keePassXml";
import { parseLastPassCsv } from "./lastPassCsv";
import { parse1PasswordCsv } from "./onePasswordCsv";
import { parseOwnCsv } from "./ownCsv";

export type { ImportParse, ImportProblem, LeftOut, LeftOutKind, ParsedEntry, SkipReason, Skipped } from "./importResult";
export { parseBitwardenJson, parseKeePassXml, parseLastPassCsv, parse1PasswordCsv, parseOwnCsv, readBitwardenForVault, withUntitledNamed };

export type ImportFormatId = "csv" | "bitwarden" | "1password" | "lastpass" | "keepass";

export type ImportFormat = {
  id: ImportFormatId;
  /** Translation key of the label and of the description, after `importExport.import.`. */
  key: "tolvarium" | "bitwarden" | "onepassword" | "lastpass" | "keepass";
  /** The file name ending the picker offers. */
  extension: string;
  /** The page's reading, for imports it adds itself (into a team category, or the formats the
   *  vault does not read). */
  parse: (text: string) => ImportParse;
  /** For the formats the vault imports itself: the same file as the vault reads it, which tells
   *  what the vault will take and what it will leave. */
  vaultReading?: (text: string) => ImportParse;
};

export const IMPORT_FORMATS: readonly ImportFormat[] = [
  { id: "csv", key: "tolvarium", extension: "csv", parse: parseOwnCsv, vaultReading: parseOwnCsv },
  { id: "bitwarden", key: "bitwarden", extension: "json", parse: parseBitwardenJson, vaultReading: readBitwardenForVault },
  { id: "1password", key: "onepassword", extension: "csv", parse: parse1PasswordCsv },
  { id: "lastpass", key: "lastpass", extension: "csv", parse: parseLastPassCsv },
  { id: "keepass", key: "keepass", extension: "xml", parse: parseKeePassXml },
];
