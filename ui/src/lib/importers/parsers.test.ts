import { describe, expect, it } from "vitest";
import { parse1PasswordCsv, parseBitwardenJson, parseKeePassXml, parseLastPassCsv, parseOwnCsv, withUntitledNamed, type ImportParse } from ".";

const OWN_HEADER = "title,username,password,url,notes,category,type,tags";
const entriesOf = (result: ImportParse) => {
  if (!result.ok) throw new Error(`expected entries, got ${result.problem}`);
  return result.entries;
};

describe("parseOwnCsv", () => {
  it("reads every column, a multi-line quoted note as one field", () => {
    const text = `${OWN_HEADER}\nCorreo,ana,"p,w",https://mail.example,"line 1\nline ""2""",Trabajo,note,"a, b"\n`;
    expect(entriesOf(parseOwnCsv(text))).toEqual([
      {
        title: "Correo", username: "ana", password: "p,w", url: "https://mail.example", notes: 'line 1\nline "2"',
        category: "Trabajo", entry_type: "note", totp_secret: "", custom_fields: "[]", tags: "a, b",
      },
    ]);
  });

  it.each([
    ["an unknown type", "A,u,p,x,n,c,weird,t", "password"],
    ["no type column", "A,u,p,x,n,c", "password"],
    ["card, which only the backup carries", "A,u,p,x,n,c,card", "password"],
    ["Note in capitals", "A,u,p,x,n,c,Note", "password"],
    ["note", "A,u,p,x,n,c,note", "note"],
  ])("entry type from %s", (_what, record, type) => {
    expect(entriesOf(parseOwnCsv(`${OWN_HEADER}\n${record}`))[0].entry_type).toBe(type);
  });

  it("reads as the vault's own import does: a short record is unreadable, an empty title kept, nothing trimmed", () => {
    const result = parseOwnCsv(`${OWN_HEADER}\n,u,p\n,u,p,x,n,\n B ,u,"  p  ",x,n,c\nA,"open\n`);
    expect(result.ok && result.skipped).toEqual({ unreadable: 2 });
    expect(entriesOf(result).map((e) => [e.title, e.password, e.category, e.tags])).toEqual([
      ["", "p", "", ""],
      [" B ", "  p  ", "c", ""],
    ]);
  });

  it("a header alone is a well-formed file with no entries", () => {
    expect(parseOwnCsv(`${OWN_HEADER}\n`)).toEqual({ ok: true, entries: [], skipped: {} });
  });
});

describe("parse1PasswordCsv", () => {
  it("finds its columns by name in any order, website into url", () => {
    const text = 'Notes,Password,"Username",Website,Title\n"two\nlines",pw,bob,https://x.example,Banco\n';
    expect(entriesOf(parse1PasswordCsv(text))).toEqual([
      {
        title: "Banco", username: "bob", password: "pw", url: "https://x.example", notes: "two\nlines",
        category: "Importado 1Password", entry_type: "password", totp_secret: "", custom_fields: "[]", tags: "",
      },
    ]);
  });

  it.each([
    ["a Name column gives the title", "name,email,password\nForo,me@x,pw", ["Foro", "me@x"]],
    ["neither Title nor Name titles it Sin título", "username,password\nme,pw", ["Sin título", "me"]],
    ["a record too short for the title column takes the fallback", "username,title\nme", ["Sin título", "me"]],
  ])("%s", (_what, text, [title, username]) => {
    const [e] = entriesOf(parse1PasswordCsv(text));
    expect([e.title, e.username]).toEqual([title, username]);
  });
});

describe("parseLastPassCsv", () => {
  const header = "url,username,password,totp,extra,name,grouping,fav";
  it("maps by position: folder as category, fourth field as TOTP secret, multi-line extra", () => {
    const text = `${header}\nhttps://a.example,ana,pw,JBSWY3DP,"note\nmore",Alpha,Trabajo,0\nhttps://b.example,bo,pw2,,,Beta,,0\n`;
    expect(entriesOf(parseLastPassCsv(text)).map((e) => [e.title, e.url, e.category, e.totp_secret, e.notes])).toEqual([
      ["Alpha", "https://a.example", "Trabajo", "JBSWY3DP", "note\nmore"],
      ["Beta", "https://b.example", "Importado LastPass", "", ""],
    ]);
  });

  it("a record without a name field takes the url as its title", () => {
    expect(entriesOf(parseLastPassCsv(`${header}\nhttps://c.example,u,p`))[0].title).toBe("https://c.example");
  });
});

describe("parseBitwardenJson", () => {
  it("reads logins, notes and cards as the import has them", () => {
    const text = JSON.stringify({
      items: [
        { type: 1, name: "Git", notes: "n", login: { username: "u", password: "p", totp: "T", uris: [{ uri: "https://git.example" }, { uri: "x" }] } },
        { type: 2, name: "Nota", notes: "secreto" },
        { type: 3, name: "Tarjeta", card: { number: "4111" } },
        { login: { username: "sin nombre" } },
        { type: 1, name: "" },
        7,
      ],
    });
    expect(entriesOf(parseBitwardenJson(text)).map((e) => [e.title, e.entry_type, e.username, e.password, e.url, e.totp_secret, e.notes])).toEqual([
      ["Git", "password", "u", "p", "https://git.example", "T", "n"],
      ["Nota", "note", "", "", "", "", "secreto"],
      ["Tarjeta", "password", "", "", "", "", ""],
      ["Sin título", "password", "sin nombre", "", "", "", ""],
      ["Sin título", "password", "", "", "", "", ""],
    ]);
  });

  it("an export without items is well formed and empty", () => {
    expect(parseBitwardenJson('{"items": []}')).toEqual({ ok: true, entries: [], skipped: {}, leftOut: {} });
  });
});

const keePass = (body: string) => `<?xml version="1.0" encoding="utf-8"?><KeePassFile><Root><Group>${body}</Group></Root></KeePassFile>`;
const kpEntry = (title: string, extra = "", inner = "") =>
  `<Entry><String><Key>Title</Key><Value>${title}</Value></String><String><Key>UserName</Key><Value>${title.toLowerCase()}-user</Value></String>` +
  `<String><Key>Password</Key><Value ProtectInMemory="True">${title}-pw</Value></String>${extra}${inner}</Entry>`;

describe("parseKeePassXml", () => {
  it("imports current entries only, not the old versions under History", () => {
    const history = `<History>${kpEntry("Banco viejo")}${kpEntry("Banco")}</History>`;
    const xml = keePass(kpEntry("Banco", "<String><Key>URL</Key><Value>https://bank.example</Value></String><String><Key>Notes</Key><Value>a\nb</Value></String>", history) + kpEntry("Correo"));
    expect(entriesOf(parseKeePassXml(xml)).map((e) => [e.title, e.username, e.password, e.url, e.notes, e.category])).toEqual([
      ["Banco", "banco-user", "Banco-pw", "https://bank.example", "a\nb", "Importado KeePass"],
      ["Correo", "correo-user", "Correo-pw", "", "", "Importado KeePass"],
    ]);
  });

  it("a nested entry is its own candidate and the outer one keeps its own fields", () => {
    const xml = keePass(kpEntry("Outer", "", kpEntry("Inner")));
    expect(entriesOf(parseKeePassXml(xml)).map((e) => [e.title, e.username])).toEqual([
      ["Outer", "outer-user"],
      ["Inner", "inner-user"],
    ]);
  });

  it("an entry with an empty title is skipped, one of spaces kept", () => {
    const xml = keePass(kpEntry("") + kpEntry("   "));
    expect(entriesOf(parseKeePassXml(xml)).map((e) => e.title)).toEqual(["   "]);
  });
});

describe("files that are not of their format are problems, never an empty success", () => {
  const kpFile = keePass(kpEntry("A"));
  it.each([
    ["own CSV: empty file", parseOwnCsv, "", "empty"],
    ["own CSV: a JSON file", parseOwnCsv, '{"items":[]}', "wrongHeader"],
    ["own CSV: binary", parseOwnCsv, `${OWN_HEADER}\n\u0000\u0001`, "notText"],
    ["1Password: a header with none of its columns", parse1PasswordCsv, "foo,bar\n1,2", "wrongHeader"],
    ["1Password: white space only", parse1PasswordCsv, " \n\n", "empty"],
    ["LastPass: our own CSV", parseLastPassCsv, `${OWN_HEADER}\nA,b,c,d,e,f`, "wrongHeader"],
    ["Bitwarden: not JSON", parseBitwardenJson, "title,username\n", "notJson"],
    ["Bitwarden: JSON without items", parseBitwardenJson, '{"folders": []}', "notBitwarden"],
    ["Bitwarden: items that is not a list", parseBitwardenJson, '{"items": {}}', "notBitwarden"],
    ["KeePass: not XML", parseKeePassXml, "title,username\nA,b", "notXml"],
    ["KeePass: broken XML", parseKeePassXml, kpFile.slice(0, -10), "notXml"],
    ["KeePass: XML of something else", parseKeePassXml, "<rss><Entry/></rss>", "notKeePass"],
  ])("%s", (_what, parse, text, problem) => {
    expect(parse(text)).toEqual({ ok: false, problem });
  });
});

describe("withUntitledNamed", () => {
  it.each([
    ["an item without a name, one named null and one named by a number", { items: [{ type: 1 }, { name: null }, { name: 7 }, { name: "Banco" }] }, ["Untitled", "Untitled", "Untitled", "Banco"]],
    ["an item named by an empty text keeps it", { items: [{ name: "" }] }, [""]],
  ])("names %s", (_name, exported, names) => {
    const sent = JSON.parse(withUntitledNamed(JSON.stringify(exported), "Untitled")) as { items: { name: unknown }[] };
    expect(sent.items.map((i) => i.name)).toEqual(names);
  });

  it.each([
    ["every item named", JSON.stringify({ items: [{ name: "Banco" }] }, null, 2)],
    ["not JSON", "{items: ["],
    ["no items array", JSON.stringify({ items: {} })],
  ])("hands back the text unchanged when %s", (_name, text) => {
    expect(withUntitledNamed(text, "Untitled")).toBe(text);
  });
});
