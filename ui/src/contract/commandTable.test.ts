import { describe, expect, it } from "vitest";
import { parseArgTypes, parseCommandTable } from "./commandTable";

const TYPES = parseArgTypes(`
  enum class ArgType {
    Text,   // a JSON string "a string"
    I64,    /* an integer */
    Bool,
    EntryInput,
  };`);

describe("reading the native command table", () => {
  it("reads the argument types from the enum, comments ignored", () => {
    expect([...TYPES]).toEqual(["Text", "I64", "Bool", "EntryInput"]);
  });

  it("reads rows however they are laid out, qualified or not", () => {
    const table = parseCommandTable(
      `
      constexpr CommandSpec command(std::string_view name, CommandKind kind) { return {}; }
      constexpr CommandSpec kCommands[] = {
          // Vault: "commented_out", not a row: command("ghost", Inline, V),
          command("vault_lock", Inline, V),
          command("update_entry", Wrapper, V, {required("id", I64), required("entry", ArgType::EntryInput)}),
          tolvarium::command(
              "get_entries",
              CommandKind::Wrapper, kTakesVault,
              {optional_body("category", ArgType::Text),
               optional_text_body("search", "")}),
          make_command("set_x", Task, V | A, {required("enabled", Bool), decoder_default_number("limit", I64, 200),
                                               decoder_default_text("sep", "a\\"b")}),
      };
      static_assert(std::size(kCommands) == 4);
      const CommandSpec* found = find_command(name);`,
      TYPES,
    );
    expect(table.declaredCount).toBe(4);
    expect(table.rows).toEqual([
      { name: "vault_lock", args: [] },
      {
        name: "update_entry",
        args: [
          { key: "id", type: "I64", optional: false },
          { key: "entry", type: "EntryInput", optional: false },
        ],
      },
      {
        name: "get_entries",
        args: [
          { key: "category", type: "Text", optional: true },
          { key: "search", type: "Text", optional: true, defaultValue: "" },
        ],
      },
      {
        name: "set_x",
        args: [
          { key: "enabled", type: "Bool", optional: false },
          { key: "limit", type: "I64", optional: true, defaultValue: 200 },
          { key: "sep", type: "Text", optional: true, defaultValue: 'a"b' },
        ],
      },
    ]);
  });

  it("refuses an argument it cannot read rather than skipping it", () => {
    expect(() => parseCommandTable(`command("x", Inline, V, {required(kKey)})`, TYPES)).toThrow(/key literal/);
  });
});
