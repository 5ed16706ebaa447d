// The browser-extension service as the extension reaches it: each input is the raw bytes of one
// connection (request line, headers, query, body; several requests when kept open), sent to the
// real service on a loopback port of this process, in front of an unlocked scratch vault. The
// text "@TOKEN@" stands for the vault's extension token, so inputs can pass the token check.
// Entries saved by an input are purged before the next one, so every input meets the same vault.
//
// Promise checked: an answer is never 500, which here could only come from a fault in the
// service (the store does not fail, and the server turns an escaped exception into a bare 500).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "browser_ext/ext_server.hpp"
#include "commands/extension_commands.hpp"
#include "support/invariant.hpp"
#include "support/loopback_exchange.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::fuzz {
namespace {

constexpr std::string_view kTokenMark = "@TOKEN@";

std::string with_token(std::string_view request, const std::string& token) {
    std::string out;
    for (std::size_t at = 0;;) {
        const auto mark = request.find(kTokenMark, at);
        out.append(request.substr(at, mark - at));
        if (mark == std::string_view::npos) return out;
        out += token;
        at = mark + kTokenMark.size();
    }
}

class ExtensionService {
public:
    ExtensionService() {
        scratch_.add(sample_entries());
        token_ = commands::get_extension_token(*scratch_.shared);
        for (const Entry& entry : stored_entries()) baseline_.insert(entry.id);
        server_ = std::make_unique<BrowserExtServer>(scratch_.shared);
        port_ = server_->bind(0).value();
        serving_ = std::thread([this] { server_->serve(); });
    }
    ~ExtensionService() {
        server_->stop();
        serving_.join();
    }

    std::string exchange(std::string_view request) {
        std::string reply = exchange_with_loopback(port_, with_token(request, token_));
        forget_changes();
        return reply;
    }

private:
    std::vector<Entry> stored_entries() {
        return scratch_.locked([](Vault& vault) { return statements::select_all_entries(vault.connection()).value(); });
    }

    void forget_changes() {
        for (const Entry& entry : stored_entries()) {
            if (baseline_.contains(entry.id)) continue;
            scratch_.locked([&](Vault& vault) { (void)statements::purge_entry(vault.connection(), entry.id); });
        }
        scratch_.locked([](Vault& vault) { (void)vault.clear_access_log(); });
    }

    ScratchVault scratch_;
    std::string token_;
    std::set<std::int64_t> baseline_;
    std::unique_ptr<BrowserExtServer> server_;
    std::uint16_t port_ = 0;
    std::thread serving_;
};

// One request as the extension sends it; a body gets its Content-Length.
std::string request(std::string_view head, std::string_view headers = "", std::string_view body = "") {
    std::string text(head);
    text += " HTTP/1.1\r\nHost: 127.0.0.1:49153\r\nOrigin: chrome-extension://abcdefghijklmnop\r\n";
    text += headers;
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n";
    text += body;
    return text;
}

}  // namespace

// The extension's requests for every route (the fill ids are the sample entries' ids in a fresh
// vault), the refusals before the token check, and the framings the server must handle.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    const std::string token = "x-tolvo-token: @TOKEN@\r\n";
    const std::string json_type = "Content-Type: application/json\r\n";
    std::vector<std::string> seeds = {
        request("GET /api/status"),
        request("HEAD /api/status"),
        request("GET /api/search", token),
        request("GET /api/search?url=https%3A%2F%2Fmail.example.test%2Finbox", token),
        request("GET /api/search?url=a.example.test&other=1&url=b", token),
        request("GET /api/search?url=%E2%9C%93+%ZZ", "x-tolvo-token: wrong\r\n"),
        request("POST /api/fill", token + json_type, json({{"id", 2}}).dump()),
        request("POST /api/fill", token + "Content-Type: application/vnd.ext+json; charset=utf-8\r\n", "[1]"),
        request("POST /api/fill", token + json_type, R"({"id":"2"})"),
        request("POST /api/fill", token + "Content-Type: text/plain\r\n", "{\"id\":1}"),
        request("POST /api/fill", token + json_type + "Transfer-Encoding: chunked\r\n", "9\r\n{\"id\":1}\r\n0\r\n\r\n"),
        request("OPTIONS /api/save", "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-tolvo-token\r\n"),
        request("PUT /api/fill", json_type, "{}"),
        request("POST /api/unknown", json_type, "{}"),
        request("POST /api/save", token + "Content-Type: multipart/form-data; boundary=b\r\n",
                "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b--\r\n"),
        request("GET /api/status", "Connection: keep-alive\r\n") + request("GET /api/search?url=", token),
    };
    for (const EntryInput& entry : sample_entries()) {
        const json save = {{"title", entry.title}, {"username", entry.username}, {"password", entry.password},
                           {"url", entry.url}};
        seeds.push_back(request("POST /api/save", token + json_type, save.dump()));
    }
    seeds.push_back(request("POST /api/save", token + json_type, R"(["t","u","p","https://x.test"])"));
    return seeds;
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tolvarium::fuzz::ExtensionService service;
    const std::string reply = service.exchange(std::string_view(reinterpret_cast<const char*>(data), size));
    // The first answer's status line: "HTTP/1.1 NNN ...".
    tolvarium::fuzz::expect_invariant(!reply.starts_with("HTTP/1.1 500"), "the service never answers 500 here");
    return 0;
}
