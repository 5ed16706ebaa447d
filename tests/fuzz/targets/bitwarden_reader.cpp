// The Bitwarden import over any text: it answers entries or one of its two error texts, and
// every entry it answers is a login (its TOTP secret kept) or a note of category "General".

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/bitwarden_format.hpp"
#include "support/invariant.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {

// Exports in the shape the reader takes, built from the sample entries, with the kinds of item
// it must leave out and the members it must tolerate missing or mistyped.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    json items = json::array();
    for (const EntryInput& entry : sample_entries()) {
        json item = {{"id", "00000000-0000-0000-0000-000000000000"}, {"name", entry.title}, {"notes", entry.notes}};
        if (entry.entry_type == "note") {
            item["type"] = 2;
            item["secureNote"] = {{"type", 0}};
        } else {
            item["type"] = 1;
            item["login"] = {{"username", entry.username},
                             {"password", entry.password},
                             {"totp", entry.totp_secret},
                             {"uris", json::array({{{"match", nullptr}, {"uri", entry.url}}})}};
        }
        items.push_back(std::move(item));
    }
    items.push_back({{"type", 3}, {"name", "Tarjeta"}, {"card", {{"number", "4111111111111111"}}}});
    items.push_back({{"type", 1}, {"login", {{"uris", json::array()}}}});
    items.push_back({{"type", "1"}, {"name", "type as a string"}});
    items.push_back({{"type", 1.0}, {"name", "type as a fraction"}, {"login", nullptr}});
    items.push_back(json::array({1, 2}));

    const json full = {{"encrypted", false}, {"folders", json::array()}, {"items", items}};
    return {full.dump(2), json({{"items", json::array({items.front()})}}).dump(), R"({"items":{}})",
            R"({"encrypted":true,"data":"x"})", "[1,2,3]"};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = read_bitwarden_export(text);
    if (!entries) {
        fuzz::expect_invariant(entries.error().starts_with("JSON inválido: ") ||
                                   entries.error() == "Formato Bitwarden no reconocido (falta 'items')",
                               "a refused export answers one of the two texts");
        return 0;
    }
    for (const EntryInput& entry : *entries) {
        fuzz::expect_invariant(entry.entry_type == "password" || entry.entry_type == "note",
                               "an imported item is a login or a note");
        fuzz::expect_invariant(entry.category == "General" && entry.custom_fields == "[]",
                               "an imported item has the fixed category and no custom fields");
        fuzz::expect_invariant(entry.entry_type == "password" ||
                                   (entry.username.empty() && entry.password.empty() && entry.totp_secret.empty()),
                               "a note takes no username, password or TOTP");
    }
    return 0;
}
