#pragma once
// A vault behind the real extension service on a free loopback port, served on its own thread
// for the length of a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser_ext/ext_server.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/raw_http.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

class ExtServerTest : public ::testing::Test {
protected:
    ExtServerTest();
    ~ExtServerTest() override;

    void unlock();
    void lock();
    // The token of the open vault file, made on first use (as the settings screen does).
    std::string token();

    // Store helpers for the data routes; they take the lock like any other holder.
    std::int64_t add(const EntryInput& input);
    std::int64_t add_login(const std::string& title, const std::string& url, const std::string& totp_secret = {});
    void trash(std::int64_t id);
    // The stored row of `id` (trash included), fields as stored.
    Entry stored(std::int64_t id);
    std::vector<AccessLogEntry> access_log();
    HeaderList token_header() { return {{"x-tolvo-token", token()}}; }

    RawResponse get(const std::string& target, const HeaderList& headers = {}) {
        return http_request(port, "GET", target, headers);
    }
    RawResponse post_json(const std::string& target, const std::string& body, HeaderList headers = {}) {
        headers.emplace_back("Content-Type", "application/json");
        return http_request(port, "POST", target, headers, body);
    }

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    std::shared_ptr<SharedVault> shared;
    std::unique_ptr<BrowserExtServer> server;
    std::thread serving;
    std::uint16_t port = 0;
};

}  // namespace tolvarium::testing
