// The account API's replies as the client reads them: a grant reply (access and refresh token,
// the account with its metadata, in object or array form) and the error body of a refused
// request, mapped to the user's message.
//
// Promises checked: reading a grant reply answers the tokens or a description, never throws;
// a refused reply always maps to a non-empty message, whatever its body holds.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/client/backend_error.hpp"
#include "cloud/client/token_response.hpp"
#include "support/invariant.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {

// Grant replies in the shape the account API sends (JWT-shaped tokens, the account's
// metadata), their array form, and the error bodies of its refusals.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    const json user = {{"id", "6f1c2d3e-0000-4000-8000-00000000a11c"},
                       {"aud", "authenticated"},
                       {"email", "ana@example.test"},
                       {"user_metadata", {{"enc_salt", "c2FsdHNhbHRzYWx0c2FsdA=="}, {"display_name", "Ana"}}},
                       {"factors", json::array({{{"id", "f1"}, {"factor_type", "totp"}, {"status", "verified"}}})}};
    const json grant = {{"access_token", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln"},
                        {"token_type", "bearer"},
                        {"expires_in", 3600},
                        {"expires_at", 1765843200},
                        {"refresh_token", "r3fr3sh"},
                        {"user", user}};
    json no_metadata = grant;
    no_metadata["user"]["user_metadata"] = nullptr;
    const json as_arrays = json::array({"a", "r", json::array({"id", "e@x.test", json::object()})});
    return {grant.dump(),
            no_metadata.dump(),
            as_arrays.dump(),
            R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
            R"({"code":422,"error_code":"weak_password","msg":"Password should be at least 8 characters"})",
            R"({"message":5,"error_code":"over_request_rate_limit"})",
            R"({"access_token":"a","refresh_token":null,"user":{}})"};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (auto grant = read_token_response(body)) (void)grant->user.enc_salt();
    for (long status : {400L, 429L, 500L}) {
        const CloudError mapped = map_backend_error(HttpResponse{status, body}, "inicio de sesión");
        fuzz::expect_invariant(mapped.kind() == CloudError::Kind::Message && !mapped.text().empty(),
                               "a refused reply maps to a message");
    }
    return 0;
}
