#pragma once
// What each route of the extension service does once its input has been taken. Every handler
// takes the Vault lock itself (the status route reads the lock-free flag instead) and releases it
// before answering; the reply is built in memory so the server writes it with the lock free.
//
// Data routes (search, fill, save) check in this order: token (401), lock state (403), then
// their own work (404 unknown entry, 500 failing store operation). Refusals are bare statuses.

#include <httplib.h>

#include <memory>
#include <string>

#include "browser_ext/ext_requests.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// A finished answer: status 200 carries a compact JSON body, every other status is bare.
struct ExtReply {
    int status = 200;
    std::string json_body;
};

// 200 {"locked":bool,"app":"Tolvarium","version":...}; no token needed.
ExtReply handle_ext_status(SharedVault& shared);
// 200 [ {id,title,username,url,has_totp}, ... ]: live entries of every kind, in store order;
// with `url`, only those whose address matches the page host.
ExtReply handle_ext_search(SharedVault& shared, const httplib::Headers& headers, const ExtSearchQuery& query);
// 200 {username,password,totp}: one live entry; marks it used and logs "ext_fill" with the host
// of the entry's address (extract_host) as detail, nothing more of it.
ExtReply handle_ext_fill(SharedVault& shared, const httplib::Headers& headers, const FillReq& request);
// 200 {id}: a new login in "General"; logs "ext_save" with the host of the received address.
ExtReply handle_ext_save(SharedVault& shared, const httplib::Headers& headers, const SaveReq& request);

}  // namespace tolvarium
