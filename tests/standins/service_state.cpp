#include "service_state.hpp"

#include "jwt.hpp"
#include "support/rfc3339.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace tolvarium::standins {

namespace {
std::string make_anon_key(const std::string& secret) {
    // Fixed claims, so the key is the same on every start with the same secret.
    return sign_jwt({{"iss", "supabase"}, {"ref", "standins"}, {"role", "anon"}, {"iat", 1700000000},
                     {"exp", 4102444800}},
                    secret);
}
std::unique_ptr<BackendDatabase> open_database(const std::string& data_dir) {
    auto database = BackendDatabase::open(data_dir);
    if (!database) throw std::runtime_error(database.error());
    return std::move(*database);
}
}  // namespace

ServiceState::ServiceState(const std::string& data_dir, std::string secret, std::string token)
    : jwt_secret(std::move(secret)), anon_key(make_anon_key(jwt_secret)), update_token(std::move(token)),
      database(open_database(data_dir)), store(database->connection()), schema(load_schema_cache(store)) {}

std::string ServiceState::timestamp() {
    std::lock_guard lock(timestamp_mutex_);
    auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    if (now <= last_timestamp_) now = std::chrono::time_point_cast<std::chrono::microseconds>(last_timestamp_) +
                                      std::chrono::microseconds(1);
    last_timestamp_ = now;
    return format_rfc3339_utc(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
}

std::int64_t ServiceState::unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ServiceState::sleep_or_stop(std::chrono::milliseconds duration) {
    std::unique_lock lock(stop_mutex_);
    return stop_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

void ServiceState::signal_stop() {
    {
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
}

std::string random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("random generator failed");
    }
    return out;
}

std::string random_digits(std::size_t count) {
    std::string out;
    while (out.size() < count) {
        const auto byte = static_cast<unsigned char>(random_bytes(1)[0]);
        if (byte < 250) out += static_cast<char>('0' + byte % 10);  // no modulo bias
    }
    return out;
}

}  // namespace tolvarium::standins
