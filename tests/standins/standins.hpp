#pragma once
// Local stand-ins of the outside services the program talks to, on 127.0.0.1, for tests and for
// running the program without the internet.
//
// One origin serves everything:
//   /auth/v1/...      the backend's account API        (TOLVARIUM_SUPABASE_URL = base_url())
//   /rest/v1/...      the backend's table API and /rest/v1/rpc/ functions
//   /worker/{name}    the worker: telemetry, recovery-fetch, discord-oauth-start, send-team-invite
//                     (TOLVARIUM_WORKER_URL = worker_url())
//   /media            the avatar upload (TOLVARIUM_MEDIA_URL = media_url()); /media/files/{id}
//   /pwned/range/{p}  the breached-password range service (TOLVARIUM_PWNED_URL = pwned_url())
//   /share?id={id}    the share page of sends (TOLVARIUM_SHARE_URL = share_url()); POST /share/open
//   /feed/latest.json the update manifest (needs X-Tolvarium-Token); /feed/packages/{file}
//   /oauth/provider   the identity provider's consent page reached from /auth/v1/authorize
//
// Test routes (never logged, never faulted, no key needed):
//   GET    /__test/mailbox?email=E     messages sent to E, oldest first, newest last:
//                                      [{"kind","code","link","subject","sent_at"}]; kind is
//                                      "signup", "magiclink", "recovery", "email_change",
//                                      "sms" (E = the phone number) or "team_invite"
//   GET    /__test/requests[?method=M&path=P]   the request log (raw query, headers, body, status)
//   DELETE /__test/requests            clears it
//   POST   /__test/faults              adds a fault (FaultSpec::from_json), answers {"id"}
//   GET    /__test/faults; DELETE /__test/faults[?id=N]
//   GET    /__test/config; POST /__test/config   the ServiceConfig switches
//   POST   /__test/users               {"email","password","user_metadata"?,"confirmed"?} -> {"id"}
//   POST   /__test/oauth               queues what the next authorize decides:
//                                      {"email"} or {"error","error_description"}
//   POST   /__test/pwned               {"password"|"sha1", "count"} adds to the breached corpus
//   GET    /__test/feed; POST /__test/feed   {"available","version","notes","package",
//                                      "package_base64","tamper_signature","signed_by"
//                                      ("feed"|"other"|"none"),"prehashed","truncate_at"};
//                                      GET answers also the public key
//   GET    /__test/tables/{name}       every row of a table, policies ignored
//   POST   /__test/tables/{name}       inserts rows as given (defaults filled), policies ignored
//   POST   /__test/team/accept         {"token"}: the invitee joins as member
//   GET    /__test/totp?factor_id=F    the current code of a TOTP factor (for browser tests)
//   DELETE /__test/mail-sends         forgets what the account API mailed, so the next message
//                                      to an address goes at once (its 60 s and hourly limits)
//   GET    /__test/info                base URL, anon key, update token, the service URLs and
//                                      the database server ({"socket_dir","server_pid"})
//
// Threads: the services run on their own threads; every method here is thread-safe. Requests
// are served at once: the table API's each in its own transaction on a pooled connection, the
// other services' under one lock of the stand-ins' own bookkeeping.

#include "fault_switches.hpp"
#include "request_log.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace tolvarium::standins {

struct StandInsOptions {
    std::uint16_t port = 0;                  // 0: any free port
    // Empty: a temporary database, gone when the stand-ins stop. Otherwise the data folder of
    // the stand-ins' own PostgreSQL cluster, which keeps accounts, codes and rows across starts.
    std::string data_dir;
    // Signs access tokens and the anonymous key. Not a real secret: these are test services.
    std::string jwt_secret = "tolvarium-standins-signing-secret-0123456789";
    // The value the update feed expects in X-Tolvarium-Token.
    std::string update_token = "StandinUpdateToken0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
};

class StandIns {
public:
    // Binds 127.0.0.1 and starts serving on a background thread; the error names what failed.
    static std::expected<std::unique_ptr<StandIns>, std::string> start(StandInsOptions options = {});
    // Stops serving (waking delayed requests) and joins the thread.
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    std::uint16_t port() const;
    std::string base_url() const;    // "http://127.0.0.1:{port}"
    std::string worker_url() const;  // base_url() + "/worker"
    std::string media_url() const;   // base_url() + "/media"
    std::string pwned_url() const;   // base_url() + "/pwned"
    std::string share_url() const;   // base_url() + "/share"
    std::string feed_url() const;    // base_url() + "/feed/latest.json"
    std::string anon_key() const;    // the apikey every backend request must carry
    std::string update_token() const;
    // The update feed's minisign public key: Base64 of the whole public-key file, and the file.
    std::string feed_public_key_base64() const;
    std::string feed_public_key_file() const;

    // Messages sent to an address, oldest first (see GET /__test/mailbox).
    nlohmann::json mailbox(const std::string& email) const;
    // The code of the newest message to the address, or "" when none carries one.
    std::string latest_code(const std::string& email) const;
    // The current code of a TOTP factor (see GET /__test/totp), or "" when no such factor exists.
    std::string current_totp(const std::string& factor_id) const;

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requests_to(const std::string& method, const std::string& path) const;
    void clear_requests();

    int add_fault(FaultSpec fault);
    void remove_fault(int id);
    void clear_faults();

    // Forgets what the account API mailed so far, so that the next message to an address goes at
    // once (see DELETE /__test/mail-sends).
    void clear_mail_sends();
    // Lifetime of access tokens issued from now on (0 or negative: already expired).
    void set_token_lifetime(std::chrono::seconds lifetime);
    // Applies ServiceConfig members; answers "" or the error.
    std::string configure(const nlohmann::json& settings);

    // An account, confirmed unless told otherwise; answers its id.
    std::string create_user(const std::string& email, const std::string& password,
                            const nlohmann::json& user_metadata = nlohmann::json::object(),
                            bool confirmed = true);
    // What the next authorize request decides: {"email"} or {"error","error_description"}.
    void queue_oauth_outcome(const nlohmann::json& outcome);
    void add_breached_password(const std::string& password, std::uint32_t count);
    // Every row of a table of the table API, policies ignored.
    nlohmann::json table_rows(const std::string& table) const;
    // Inserts a row as the backend's owner would (defaults filled, policies ignored).
    std::expected<nlohmann::json, std::string> insert_row(const std::string& table, const nlohmann::json& row);
    // The database server's process id, for checks that it stops with the stand-ins.
    int database_server_pid() const;
    // A libpq connection string to the stand-ins' database as its superuser, for tests that act
    // on it from outside (holding a row lock while requests come in).
    std::string database_conninfo() const;
    // Sets the update feed (members as POST /__test/feed takes them); answers "" or the error.
    std::string configure_feed(const nlohmann::json& settings);

    struct Impl;

private:
    explicit StandIns(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolvarium::standins
