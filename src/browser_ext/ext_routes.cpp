#include "browser_ext/ext_routes.hpp"

#include <algorithm>
#include <optional>
#include <nlohmann/json.hpp>

#include "browser_ext/extension_token.hpp"
#include "browser_ext/host_match.hpp"
#include "platform/app_identity.hpp"
#include "vault/totp.hpp"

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
    auto vault = shared.lock();
    if (!check_extension_token(headers, *vault)) return bare(401);
    if (vault->is_locked()) return bare(403);
    return work(*vault);
}

}  // namespace

ExtReply handle_ext_status(SharedVault& shared) {
    ordered_json body;
    // Read without the Vault lock: the status must answer while a long command holds it.
    body["locked"] = shared.is_locked_without_waiting();
    body["app"] = kProductName;
    body["version"] = kAppVersion;
    return json_reply(body);
}

ExtReply handle_ext_search(SharedVault& shared, const httplib::Headers& headers, const ExtSearchQuery& query) {
    // A url that is present, even empty, filters; an empty page host keeps only entries whose
    // address has no host either.
    std::optional<std::string> page_host;
    if (query.url) page_host = extract_host(*query.url);
    return with_unlocked_vault(shared, headers, [&](Vault& vault) {
        auto entries = vault.list_active_entries();
        if (!entries) return bare(500);
        ordered_json items = ordered_json::array();
        for (const Entry& entry : *entries) {
            if (page_host && (entry.url.empty() || !match_host(entry.url, *page_host))) continue;
            ordered_json item;
            item["id"] = entry.id;
            item["title"] = entry.title;
            item["username"] = entry.username;
            item["url"] = entry.url;
            item["has_totp"] = entry.has_totp;
            items.push_back(std::move(item));
        }
        return json_reply(items);
    });
}

ExtReply handle_ext_fill(SharedVault& shared, const httplib::Headers& headers, const FillReq& request) {
    return with_unlocked_vault(shared, headers, [&](Vault& vault) {
        auto entries = vault.list_active_entries();
        if (!entries) return bare(500);
        // Only a live entry can be filled; its kind does not matter.
        auto entry = std::find_if(entries->begin(), entries->end(),
                                  [&](const Entry& candidate) { return candidate.id == request.id; });
        if (entry == entries->end()) return bare(404);
        auto password = vault.get_password(entry->id);
        if (!password) return bare(500);

        ordered_json totp = nullptr;  // a code that cannot be made leaves the fill without one
        if (entry->has_totp) {
            if (auto code = vault.totp_code(entry->id)) totp = code->code;
        }
        (void)vault.mark_entry_used(entry->id);
        // The log is stored in clear while the entry's address is encrypted: keep only its host,
        // never a path, query or user information that may carry a secret.
        vault.log_access("ext_fill", extract_host(entry->url));

        ordered_json body;
        body["username"] = entry->username;
        body["password"] = *password;
        body["totp"] = totp;
        return json_reply(body);
    });
}

ExtReply handle_ext_save(SharedVault& shared, const httplib::Headers& headers, const SaveReq& request) {
    return with_unlocked_vault(shared, headers, [&](Vault& vault) {
        // Stored as received: no trimming and no duplicate check, the user has just typed it.
        EntryInput input;
        input.title = request.title;
        input.username = request.username;
        input.password = request.password;
        input.url = request.url;
        input.category = std::string(kDefaultCategory);
        input.entry_type = std::string(kLoginEntryType);
        input.custom_fields = std::string(kNoCustomFields);
        auto id = vault.add_entry(input);
        if (!id) return bare(500);
        vault.log_access("ext_save", extract_host(request.url));
        ordered_json body;
        body["id"] = *id;
        return json_reply(body);
    });
}

}  // namespace tolvarium
