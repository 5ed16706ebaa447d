// The team table replies as the team commands read them: the body of a listing (categories,
// members, entries, audit rows) through list_rows and each row's reader, and the body of an
// accepted change through the readers of the rows it returned. An entry row's data_enc is opened
// under a fixed category key and its plaintext read, as listing a category's entries does; the
// body itself is also read as such a plaintext.
//
// Promises checked: nothing throws; every row the page would receive is JSON text it can read;
// a plaintext that reads is written back to a text that reads as the same plaintext.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_audit.hpp"
#include "cloud/team/team_category.hpp"
#include "cloud/team/team_entry.hpp"
#include "cloud/team/team_member.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/invariant.hpp"
#include "support/seeds.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::fuzz {
namespace {

// A fixed category key (32 bytes, padded Base64) that the seeds' entries are sealed under.
constexpr const char* kCategoryKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

void expect_page_json(const nlohmann::ordered_json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::exception&) {
        invariant_failed("a row handed to the page is JSON text");
    }
    expect_invariant(!nlohmann::json::parse(text, nullptr, false).is_discarded(), "a row handed to the page reads back");
}

void check_plaintext(std::string_view text) {
    auto secret = read_entry_plaintext(text);
    if (!secret) {
        expect_invariant(!secret.error().empty(), "a refused plaintext says why");
        return;
    }
    expect_invariant(read_entry_plaintext(write_entry_plaintext(*secret)) == secret,
                     "a plaintext read back from its written form is the same");
}

void read_listed_row(const nlohmann::json& row, const SecretKey& key) {
    expect_page_json(team_member(row));
    expect_page_json(TeamCategory::from_json(row).to_json());
    expect_page_json(team_audit_entry(row));
    (void)decode_team_key(read_json_string(row, "enc_key"));
    auto plain = decrypt_field(read_json_string(row, "data_enc"), key);
    if (!plain) return;
    check_plaintext(*plain);
    if (auto secret = read_entry_plaintext(*plain)) expect_page_json(TeamEntry::from_row(row, std::move(*secret)).to_json());
}

}  // namespace

// Rows in the shape the team tables answer: categories with their key, members, entries sealed
// under the fixed key (object and array plaintexts), audit rows with details, an empty listing.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    const SecretKey key = team_secret_key(kCategoryKey).value();
    const EntryPlaintext secret{"ana@example.test", "pa\"ss,word", "https://a.example.test/?q=1,2",
                                "línea uno\nlínea dos", "JBSWY3DPEHPK3PXP"};
    const std::string sealed = seal_team_entry(key, secret).value();
    const std::string sealed_array =
        encrypt_field(R"(["u","p","https://x.example.test","","JBSWY3DPEHPK3PXP"])", key).value();
    const json category = {{"id", "c1"}, {"owner_id", "u1"}, {"name", "Familia"}, {"enc_key", kCategoryKey},
                           {"created_at", "2026-03-01T10:00:00+00:00"}};
    const json members = json::array(
        {{{"id", "m1"}, {"team_category_id", "c1"}, {"member_id", "u2"}, {"member_email", "bo@example.test"},
          {"display_name", "Bo"}, {"avatar_url", nullptr}, {"joined_at", "2026-03-01T10:00:00+00:00"}, {"role", "admin"}},
         {{"id", "m2"}, {"team_category_id", "c1"}, {"member_id", "u3"}, {"member_email", ""}, {"role", nullptr}}});
    const json entries = json::array(
        {{{"id", "e1"}, {"team_category_id", "c1"}, {"created_by", "u1"}, {"title", "Router"}, {"data_enc", sealed},
          {"created_at", "2026-03-01T10:00:00+00:00"}, {"updated_at", "2026-03-02T10:00:00+00:00"}},
         {{"id", "e2"}, {"team_category_id", "c1"}, {"title", "Wifi"}, {"data_enc", sealed_array}}});
    const json audit = json::array({{{"id", "a1"}, {"actor_id", "u1"}, {"actor_label", "ana@example.test"},
                                     {"action", "entry_added"}, {"target_label", "Router"},
                                     {"details", {{"fields", json::array({"password"})}}},
                                     {"created_at", "2026-03-01T10:00:00+00:00"}},
                                    {{"id", "a2"}, {"actor_id", nullptr}, {"action", "member_left"}, {"details", nullptr}}});
    return {json::array({category}).dump(), members.dump(), entries.dump(), audit.dump(), "[]",
            write_entry_plaintext(secret)};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    static const SecretKey key = team_secret_key(fuzz::kCategoryKey).value();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const HttpResponse accepted{200, body};
    for (const auto& row : list_rows(accepted)) fuzz::read_listed_row(row, key);
    if (auto row = last_returned_row(accepted, "sin fila")) fuzz::expect_page_json(TeamCategory::from_json(*row).to_json());
    if (auto row = require_changed_row(accepted, "sin fila")) (void)read_json_string(*row, "id");
    fuzz::check_plaintext(body);
    return 0;
}
