#include "browser_ext/ext_routes.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "browser_ext/extension_token.hpp"
#include "browser_ext/host_match.hpp"
#include "lib/app_identity.hpp"

namespace tolvarium {
namespace {

using nlohmann::ordered_json;

ExtReply bare(int status) { return ExtReply{status, {}}; }

ExtReply json_reply(const ordered_json& body) {
    // A field kept as stored may hold bytes that are not UTF-8; replace them rather than fail.
    return ExtReply{200, body.dump(-1, ' ', false, ordered_json::error_handler_t::replace)};
}

// The common head of the data routes: lock, token, lock state; `work` runs with the lock held.
template <typename Work>
ExtReply with_unlocked_vault(SharedVault& shared, const httplib::Headers& headers, Work&& work) {
    std::lock_guard lock(shared.mutex);
    if (!check_extension_token(headers, shared.vault)) return bare(401);
    if (shared.vault.is_locked()) return bare(403);
    return work(shared.vault);
}

}  // namespace

ExtReply handle_ext_status(SharedVault& shared) {
    bool locked = false;
    {
        std::lock_guard lock(shared.mutex);
        locked = shared.vault.is_locked();
    }
    ordered_json body;
    body["locked"] = locked;
    body["app"] = kProductName;
    body["version"] = kAppVersion;
    return json_reply(body);
}

ExtReply handle_ext_search(SharedVault& shared, const httplib::Headers& headers, const ExtSearchQuery& query) {
    (void)query;
    return with_unlocked_vault(shared, headers, [](Vault&) { return bare(500); });
}

ExtReply handle_ext_fill(SharedVault& shared, const httplib::Headers& headers, const FillReq& request) {
    (void)request;
    return with_unlocked_vault(shared, headers, [](Vault&) { return bare(500); });
}

ExtReply handle_ext_save(SharedVault& shared, const httplib::Headers& headers, const SaveReq& request) {
    (void)request;
    return with_unlocked_vault(shared, headers, [](Vault&) { return bare(500); });
}

}  // namespace tolvarium
