// The first part of a list read in two parts: the rows the window shows first, how many the read
// listed, the stamp of the list taken before the read, and the token of the rest of that read.

import type { Entry } from "../types";
import { entriesFromWire, type EntryColumns } from "./entry-columns";

export type FirstEntriesWire = { first: EntryColumns | Entry[]; total: number; stamp: string | null; rest: string | null };
export type FirstEntries = { rows: Entry[]; total: number; stamp: string | null; rest: string | null };

/** The first part with its rows as entry objects; anything else is handed on unchanged. */
export function firstEntriesFromWire(wire: FirstEntriesWire): FirstEntries {
  if (wire === null || typeof wire !== "object" || !("first" in wire)) return wire as unknown as FirstEntries;
  return { rows: entriesFromWire(wire.first), total: wire.total, stamp: wire.stamp ?? null, rest: wire.rest ?? null };
}
