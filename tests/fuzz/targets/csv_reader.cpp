// The CSV import: the record splitter and the entry reader over any text, and the promise that
// matters to a user: rows the reader produced, written back by the export's own quoting, read
// back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/csv_format.hpp"
#include "commands/csv_import_export.hpp"
#include "support/invariant.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {
namespace {

std::string write_csv(const std::vector<CsvRow>& rows) {
    std::string text = std::string(kCsvHeader) + "\n";
    for (const CsvRow& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += ',';
            text += csv_escape(row[i]);
        }
        text += '\n';
    }
    return text;
}

std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> make_seeds() {
    ScratchVault scratch;
    scratch.add(sample_entries());
    const std::string exported = scratch.locked([](Vault& vault) { return export_entries_csv(vault).value(); });
    std::vector<std::string> seeds = {exported, with_crlf(exported)};
    // The same export cut short inside its last record, and with short and blank records.
    seeds.push_back(exported.substr(0, exported.size() - exported.size() / 3));
    seeds.push_back(std::string(kCsvHeader) + "\nonly,three,fields\n \t \n" + exported.substr(exported.find('\n') + 1));
    return seeds;
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto rows = read_csv_data_rows(text);
    for (const EntryInput& entry : read_entries_csv(text)) {
        fuzz::expect_invariant(entry.entry_type == "password" || entry.entry_type == "note",
                               "an imported entry is a login or a note");
    }

    // The export writes eight fields per line; a row of one field that is only white space
    // could not be told from a blank line, which the reader skips by design.
    std::vector<CsvRow> writable;
    for (const CsvRow& row : rows) {
        if (row.size() >= 2) writable.push_back(row);
    }
    fuzz::expect_invariant(read_csv_data_rows(fuzz::write_csv(writable)) == writable,
                           "rows written with csv_escape read back unchanged");
    return 0;
}
