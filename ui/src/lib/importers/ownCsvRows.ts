// The records of the program's own CSV, read by exactly the rules the vault's own import reads
// them with, so that what the page counts before an import is what the vault adds:
// - records end at a LF outside quotes; a CR right before it is dropped, any other CR is kept;
// - the first record is the header, whatever it holds; records of nothing but white space are
//   left out;
// - a field that opens with a double quote is quoted: inside, "" is one quote, commas are text,
//   and line breaks are text as long as a closing quote follows somewhere later; text after the
//   closing quote joins the field, and a further quote there opens a stretch that ends with its
//   line. A quote inside a field that did not open with one is an ordinary character;
// - nothing is trimmed.
// The table of import files (tests/fixtures/imports) holds both readers to these rules.

/** Whether, for each position, a run of double quotes of odd length starts at or after it. */
function oddQuoteRunsFrom(text: string): boolean[] {
  const from = new Array<boolean>(text.length + 1).fill(false);
  let i = text.length;
  while (i > 0) {
    i--;
    if (text[i] !== '"') {
      from[i] = from[i + 1];
      continue;
    }
    let start = i;
    while (start > 0 && text[start - 1] === '"') start--;
    const odd = (i + 1 - start) % 2 === 1 || from[i + 1];
    for (let k = start; k <= i; k++) from[k] = odd;
    i = start;
  }
  return from;
}

/** Unicode White_Space, as the vault's reader counts it (no byte-order mark). */
const WHITE_SPACE_ONLY = /^[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;

/** The data records (header left out) as fields, untrimmed. */
export function readOwnCsvRows(content: string): string[][] {
  const oddFrom = oddQuoteRunsFrom(content);
  // Inside quotes a run of quotes closes exactly when its length is odd (pairs stand for one each).
  const closesAfter = (pos: number) => {
    let run = 0;
    while (pos + run < content.length && content[pos + run] === '"') run++;
    return run % 2 === 1 || oddFrom[pos + run];
  };
  const rows: string[][] = [];
  let first = true;
  let pos = 0;
  while (pos < content.length) {
    const start = pos;
    const fields: string[] = [];
    let field = "";
    let atFieldStart = true;
    let quotedField = false;
    let inside = false;
    let mayCrossLines = false;
    let end = content.length;
    while (pos < content.length) {
      const c = content[pos];
      if (c === "\n" && inside && mayCrossLines && closesAfter(pos + 1)) {
        field += c;
        pos++;
        continue;
      }
      if (c === "\n") {
        end = pos;
        if (pos > start && content[pos - 1] === "\r") {
          field = field.slice(0, -1);
          end--;
        }
        pos++;
        break;
      }
      const openedField = atFieldStart;
      atFieldStart = false;
      if (c === '"' && (quotedField || openedField)) {
        if (!inside) {
          inside = true;
          quotedField = true;
          mayCrossLines = openedField;
        } else if (content[pos + 1] === '"') {
          field += '"';
          pos++;
        } else {
          inside = false;
        }
      } else if (c === "," && !inside) {
        fields.push(field);
        field = "";
        atFieldStart = true;
        quotedField = false;
      } else {
        field += c;
      }
      pos++;
    }
    fields.push(field);
    if (first) {
      first = false;
      continue;
    }
    if (WHITE_SPACE_ONLY.test(content.slice(start, end))) continue;
    rows.push(fields);
  }
  return rows;
}
