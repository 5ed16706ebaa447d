// The sync listing as a pass reads it: the reply body of GET vault_entries, a JSON array of
// remote entry rows. Each row that reads is turned into local columns under the vault key, as a
// pass does before it writes a row over a local entry, and its timestamp is read.
//
// Promises checked: the listing answers rows or a description and never throws; a row that
// converts keeps every secret field's plaintext (the local column decrypts to what the remote
// one did); a timestamp that reads is an instant that reads back from its own written form.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/sync/cloud_entry.hpp"
#include "support/invariant.hpp"
#include "support/rfc3339.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::fuzz {
namespace {

std::string plaintext_of(std::string_view stored, const SecretKey& key) {
    if (stored.empty()) return "";
    return decrypt_field(stored, key).value_or("<does not decrypt>");
}

void check_conversion(const CloudEntry& row, const SecretKey& key) {
    auto columns = local_columns_from_cloud(row, key);
    if (!columns) return;
    const std::pair<const std::string*, const std::string*> kept[] = {
        {&row.title_enc, &columns->title},         {&row.username_enc, &columns->username},
        {&row.password_enc, &columns->password_enc}, {&row.url_enc, &columns->url},
        {&row.notes_enc, &columns->notes},         {&row.custom_fields_enc, &columns->custom_fields},
        {&row.tags_enc, &columns->tags},           {&row.totp_secret_enc, &columns->totp_secret},
    };
    for (const auto& [remote, local] : kept) {
        expect_invariant(plaintext_of(*remote, key) == plaintext_of(*local, key),
                         "a converted row keeps the plaintext of each secret field");
    }
    expect_invariant(columns->entry_type == row.entry_type && columns->category == row.category,
                     "a converted row keeps its clear columns");
}

void check_timestamp(const CloudEntry& row) {
    const auto instant = parse_sync_timestamp(row.client_updated_at);
    if (!instant) return;
    expect_invariant(parse_sync_timestamp(format_rfc3339_utc(*instant)) == instant,
                     "a timestamp that reads is the instant of its written form");
}

}  // namespace

// Listings in the shape the table API answers them: the upload bodies of the sample entries
// under the fixed key with the columns the backend adds, one of them deleted, one with the
// optional columns left out; an empty listing.
std::vector<std::string> make_seeds() {
    ScratchVault scratch;
    scratch.add(sample_entries());
    const auto entries = scratch.locked([](Vault& vault) { return statements::select_all_entries(vault.connection()).value(); });
    nlohmann::json listing = nlohmann::json::array();
    int index = 0;
    for (const Entry& entry : entries) {
        auto row = cloud_payload_from_entry("6f1c2d3e-0000-4000-8000-00000000a11c", entry, scratch_key()).value();
        row["id"] = "0000000" + std::to_string(index) + "-0000-4000-8000-0000000000e1";
        row["created_at"] = "2026-03-01T10:00:00.123456+00:00";
        row["updated_at"] = "2026-03-01 10:00:00+00";
        row["client_updated_at"] = index % 2 ? nlohmann::json("2026-03-01T10:00:00Z") : nlohmann::json(nullptr);
        row["is_deleted"] = index == 1;
        listing.push_back(std::move(row));
        ++index;
    }
    nlohmann::json bare = listing[0];
    for (const char* optional : {"custom_fields_enc", "tags_enc", "totp_secret_enc", "entry_type", "client_updated_at"}) {
        bare.erase(optional);
    }
    return {listing.dump(), nlohmann::json::array({bare}).dump(), "[]",
            R"([{"id":"x","is_deleted":false,"client_updated_at":"2026-03-01 10:00:00 UTC"}])"};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    static const SecretKey key = fuzz::scratch_key();
    auto rows = parse_cloud_entries(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!rows) {
        fuzz::expect_invariant(!rows.error().empty(), "a refused listing says why");
        return 0;
    }
    for (const CloudEntry& row : *rows) {
        fuzz::check_conversion(row, key);
        fuzz::check_timestamp(row);
    }
    return 0;
}
