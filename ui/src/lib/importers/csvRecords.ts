// Splits CSV text into records of fields (RFC 4180, read leniently the way the native importer
// reads it): fields end at a comma outside quotes, records at a line break outside quotes; a
// double quote opens a quoted stretch wherever it stands in a field, the text on both sides of
// the stretch joins into one field, and inside it commas, line breaks and doubled quotes ("" for
// one ") are plain text. So a multi-line note written by an export comes back as one field.
// White space around a field is dropped, but never inside a quoted stretch: a password " pw "
// written in quotes arrives with its spaces. Records holding only white space are left out.

export type CsvReading = { ok: true; records: string[][] } | { ok: false; problem: "unclosedQuote" };

export function readCsvRecords(text: string): CsvReading {
  const records: string[][] = [];
  let fields: string[] = [];
  let field = "";
  let inside = false;
  let raw = "";
  // Where the field's first quoted stretch began and its last one ended; -1 before any.
  let quotedFrom = -1;
  let quotedTo = -1;
  const endField = () => {
    fields.push(quotedFrom < 0 ? field.trim() : field.slice(0, quotedFrom).trimStart() + field.slice(quotedFrom, quotedTo) + field.slice(quotedTo).trimEnd());
    field = "";
    quotedFrom = -1;
    quotedTo = -1;
  };
  const endRecord = () => {
    endField();
    if (raw.trim() !== "") records.push(fields);
    fields = [];
    raw = "";
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inside) {
      raw += c;
      if (c !== '"') field += c;
      else if (text[i + 1] === '"') {
        field += '"';
        raw += '"';
        i++;
      } else {
        inside = false;
        quotedTo = field.length;
      }
      continue;
    }
    if (c === "\n" || c === "\r") {
      // CR LF, a lone LF and a lone CR all end a record.
      if (c === "\r" && text[i + 1] === "\n") i++;
      endRecord();
      continue;
    }
    raw += c;
    if (c === '"') {
      inside = true;
      if (quotedFrom < 0) quotedFrom = field.length;
    } else if (c === ",") endField();
    else field += c;
  }
  if (inside) return { ok: false, problem: "unclosedQuote" };
  if (raw !== "" || fields.length > 0) endRecord();
  return { ok: true, records };
}
