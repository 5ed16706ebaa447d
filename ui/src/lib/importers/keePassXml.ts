// A KeePass XML export. Every `Entry` element is one entry, at any depth, in document order,
// except the old versions that KeePass keeps under an entry's `History` (not current entries:
// they would come back as duplicates) and the entries of the recycle bin, the group whose `UUID`
// the file's `Meta` names in `RecycleBinUUID` (deleted there: they would come back as live). An entry's field N is the `Value` of its own
// `String` whose `Key` is N (not one of an entry nested inside it). Entries without a title are
// skipped; a title of spaces is kept. Every entry lands in one category: the groups below the
// file's top group, and an entry's own strings beyond the five it reads, are counted as left out.

import { entry, skip, textProblem, type ImportParse, type LeftOut, type ParsedEntry, type Skipped } from "./importResult";

export const KEE_PASS_CATEGORY = "Importado KeePass";

const childText = (parent: Element, name: string) =>
  Array.from(parent.children).find((c) => c.tagName === name)?.textContent ?? "";

function ownStrings(candidate: Element): Map<string, string> {
  const fields = new Map<string, string>();
  for (const string of Array.from(candidate.getElementsByTagName("String"))) {
    if (string.parentElement?.closest("Entry") !== candidate) continue;
    const key = childText(string, "Key");
    if (!fields.has(key)) fields.set(key, childText(string, "Value"));
  }
  return fields;
}

const READ_FIELDS = new Set(["Title", "UserName", "Password", "URL", "Notes"]);

/** The groups an entry sits in, from its own up to (not with) the file's top group, which stands
 *  for the whole database. */
function groupsAbove(candidate: Element): Element[] {
  const groups: Element[] = [];
  for (let group = candidate.parentElement?.closest("Group"); group; group = group.parentElement?.closest("Group")) {
    if (group.parentElement?.closest("Group")) groups.push(group);
  }
  return groups;
}

/** The all-zero UUID that names no group (a file whose bin was never made or was switched off). */
const NO_GROUP = "AAAAAAAAAAAAAAAAAAAAAA==";

function recycleBinGroup(doc: Document): Element | null {
  const meta = Array.from(doc.documentElement.children).find((c) => c.tagName === "Meta");
  const uuid = meta ? childText(meta, "RecycleBinUUID").trim() : "";
  if (uuid === "" || uuid === NO_GROUP) return null;
  return Array.from(doc.getElementsByTagName("Group")).find((g) => childText(g, "UUID").trim() === uuid) ?? null;
}

export function parseKeePassXml(text: string): ImportParse {
  const problem = textProblem(text);
  if (problem) return { ok: false, problem };
  const doc = new DOMParser().parseFromString(text.replace(/^\uFEFF/, ""), "application/xml");
  if (doc.getElementsByTagName("parsererror").length > 0) return { ok: false, problem: "notXml" };
  if (doc.documentElement?.tagName !== "KeePassFile") return { ok: false, problem: "notKeePass" };
  const bin = recycleBinGroup(doc);
  const entries: ParsedEntry[] = [];
  const skipped: Skipped = {};
  const leftOut: LeftOut = {};
  const groups = new Set<Element>();
  for (const candidate of Array.from(doc.getElementsByTagName("Entry"))) {
    if (candidate.closest("History")) continue;
    if (bin?.contains(candidate)) {
      skip(skipped, "recycled");
      continue;
    }
    const fields = ownStrings(candidate);
    const title = fields.get("Title") ?? "";
    if (title === "") {
      skip(skipped, "untitled");
      continue;
    }
    skip(leftOut, "customFields", Array.from(fields.keys()).filter((key) => !READ_FIELDS.has(key)).length);
    for (const group of groupsAbove(candidate)) groups.add(group);
    entries.push(
      entry({
        title,
        username: fields.get("UserName") ?? "",
        password: fields.get("Password") ?? "",
        url: fields.get("URL") ?? "",
        notes: fields.get("Notes") ?? "",
        category: KEE_PASS_CATEGORY,
      }),
    );
  }
  return { ok: true, entries, skipped, leftOut: skip(leftOut, "groups", groups.size) };
}
