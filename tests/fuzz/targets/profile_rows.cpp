// The account's profile row as the client reads it from the table API: the reply body of the
// profile listing (display name and avatar address, or the account salt at sign-in) and of a
// change to the row, which answers the rows it changed. The body is served by a loopback server
// that the client is pointed at, in front of a scratch vault holding a session.
//
// Promises checked: a listing that got a reply gives a profile exactly when its body reads as a
// list of rows (empty when it holds none) whose row holds a column asked for: a body that does
// not read, or a row of something else, is a failure, never an empty profile; a change passes only when the reply holds a changed row, so a change that
// reached no row is never reported as saved.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/auth/password_sign_in.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/profile/profile.hpp"
#include "support/invariant.hpp"
#include "support/reply_server.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {
namespace {

constexpr const char* kUserId = "6f1c2d3e-0000-4000-8000-00000000a11c";
constexpr const char* kAccessToken = "fuzz-access-token";

class ProfileBackend {
public:
    ProfileBackend() {
        ::setenv("TOLVARIUM_SUPABASE_URL", server.origin().c_str(), 1);
        scratch.locked([](Vault& vault) { vault.set_session({kAccessToken, "fuzz-refresh", kUserId, "ana@example.test", ""}); });
    }

    ReplyServer server;
    ScratchVault scratch;
};

// A list of rows, empty or whose first row holds one of the two columns asked for.
bool reads_as_rows(const std::string& body) {
    auto rows = read_reply_list(body);
    if (!rows) return false;
    if (rows->empty()) return true;
    const auto& row = (*rows)[0];
    return row.is_object() && (row.contains("display_name") || row.contains("avatar_url"));
}

bool holds_a_row(const std::string& body) {
    auto rows = read_reply_list(body);
    return rows && !rows->empty();
}

}  // namespace

// Rows in the shape the table API answers: a full row, one with nulls, one with the salt only,
// the empty listing a missing row gives, and a PostgREST error body.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    const json full = {{"id", kUserId}, {"display_name", "Ana"}, {"avatar_url", "https://cdn.example.test/a/ana.png"},
                       {"enc_salt", "c2FsdHNhbHRzYWx0c2FsdA=="}, {"recovery_codes_json", nullptr}};
    const json nulls = {{"display_name", nullptr}, {"avatar_url", nullptr}};
    const json salt_only = {{"enc_salt", "c2FsdHNhbHRzYWx0c2FsdA=="}};
    return {json::array({full}).dump(), json::array({nulls}).dump(), json::array({salt_only}).dump(), "[]",
            R"({"code":"PGRST116","details":null,"hint":null,"message":"JSON object requested"})"};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    static fuzz::ProfileBackend backend;
    const std::string body(reinterpret_cast<const char*>(data), size);
    backend.server.answer(200, body);

    fuzz::expect_invariant(fetch_profile(*backend.scratch.shared).has_value() == fuzz::reads_as_rows(body),
                           "a listing gives a profile exactly when its body reads as rows");
    const HttpBackendApi client = HttpBackendApi::from_environment();
    // An empty listing is followed by the factor list (an account with a verified factor hides its
    // row), which this one-answer backend answers with the same body: only the other cases are fixed.
    const auto listing = nlohmann::json::parse(body, nullptr, false);
    const auto salt = fetch_profile_enc_salt(client, fuzz::kUserId, fuzz::kAccessToken);
    if (!listing.is_array() || !listing.empty()) {
        fuzz::expect_invariant(salt.has_value() == listing.is_array(),
                               "a readable salt listing gives a salt or none, any other reply an error");
    }
    const bool saved = save_avatar_url(client, fuzz::kAccessToken, fuzz::kUserId, "").has_value();
    fuzz::expect_invariant(saved == fuzz::holds_a_row(body), "a change passes exactly when a changed row came back");
    return 0;
}
