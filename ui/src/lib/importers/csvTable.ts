// A CSV export read as a header and its data records, after the checks every CSV format shares:
// some text, no NUL characters, every quoted field closed. A leading byte-order mark is dropped.

import { readCsvRecords } from "./csvRecords";
import { textProblem, type ImportProblem } from "./importResult";

export type CsvTable = { ok: true; header: string[]; rows: string[][] } | { ok: false; problem: ImportProblem };

export function readCsvTable(text: string): CsvTable {
  const problem = textProblem(text);
  if (problem) return { ok: false, problem };
  const reading = readCsvRecords(text.replace(/^\uFEFF/, ""));
  if (!reading.ok) return reading;
  const [header, ...rows] = reading.records;
  return { ok: true, header: header.map((name) => name.toLowerCase()), rows };
}

/** Field `n` counted from 1, or undefined when the record is shorter. */
export const field = (row: string[], n: number): string | undefined => row[n - 1];
