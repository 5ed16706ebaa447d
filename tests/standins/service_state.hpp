#pragma once
// Everything the stand-in services share: their database, switches, request log, faults, keys
// and the stop signal. One per running set of stand-ins.
//
// Invariant: `mutex` is held for every access to `store`, `config`, `oauth_outcomes`, `media`,
// `pwned`, `feed` and `mail_limits`; the account API, worker and test handlers take it for their whole body,
// never while they sleep. The table API's handlers take it only to check a token and read the
// switches, never while their transaction (on a connection of `database->pool()`) is open, so a
// transaction waiting on a row lock never holds it. The log, the fault switches and the
// timestamp clock have their own locks.

#include "fault_switches.hpp"
#include "mail_send_limits.hpp"
#include "request_log.hpp"
#include "service_config.hpp"
#include "backend_database.hpp"
#include "schema_cache.hpp"
#include "update_feed_state.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tolvarium::standins {

struct MediaFile {
    std::string content_type;
    std::string bytes;
};

struct ServiceState {
    // `data_dir` empty: a temporary database; otherwise the folder of a kept cluster. Throws
    // std::runtime_error when the database cannot be had.
    ServiceState(const std::string& data_dir, std::string jwt_secret, std::string update_token);

    std::string base_url;      // "http://127.0.0.1:{port}", set once the port is bound
    const std::string jwt_secret;
    const std::string anon_key;
    const std::string update_token;

    std::mutex mutex;
    std::unique_ptr<BackendDatabase> database;
    PgConnection& store;         // the database as its superuser (account tables, test controls)
    const SchemaCache schema;    // the table API's view of the public schema
    ServiceConfig config;
    std::deque<nlohmann::json> oauth_outcomes;  // what the next authorize requests decide
    std::map<std::string, MediaFile> media;     // uploaded files by id
    std::map<std::string, std::uint32_t> pwned; // 40-digit upper-case SHA-1 -> count
    UpdateFeedState feed;
    std::map<std::string, std::string> discord_states;  // linking state -> account id
    MailSendLimits mail_limits;                          // what the account API mailed lately

    RequestLog log;
    FaultSwitches faults;

    // A strictly increasing RFC 3339 UTC time text, so that rows created in one microsecond
    // still sort in creation order.
    std::string timestamp();
    // Seconds since the epoch, now.
    static std::int64_t unix_now();

    // Sleeps up to `duration`; answers true early when the services are stopping.
    bool sleep_or_stop(std::chrono::milliseconds duration);
    void signal_stop();

private:
    std::mutex timestamp_mutex_;
    std::chrono::system_clock::time_point last_timestamp_{};
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
};

// Random bytes from OpenSSL's generator.
std::string random_bytes(std::size_t count);
// A random text of `count` decimal digits.
std::string random_digits(std::size_t count);

}  // namespace tolvarium::standins
