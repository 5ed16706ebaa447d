#pragma once
// The account's second factors as the backend lists them (GET /auth/v1/user, member
// `factors`). A factor whose status is exactly "verified" is active.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

struct MfaFactor {
    std::string id;
    std::string friendly_name;
    std::string factor_type;
    std::string status;

    bool is_verified() const { return status == "verified"; }
    bool operator==(const MfaFactor&) const = default;
};

nlohmann::ordered_json to_json(const MfaFactor& factor);

inline constexpr const char* kFactorListLabel = "lista de factores 2FA";

// The factors in the backend's order. A refusal is map_backend_error(kFactorListLabel); a reply
// that is not an object, or whose `factors` is neither absent, null nor a list, is a Server
// error; an absent or null `factors` is an empty list. A member that is absent or not a
// text reads as its default: friendly_name "Autenticador", factor_type "totp", id and status ""
// (an element that is no object gets all four defaults; an empty text stays empty).
CloudResult<std::vector<MfaFactor>> list_mfa_factors(const BackendApi& backend, const std::string& access_token);

}  // namespace tolvarium
