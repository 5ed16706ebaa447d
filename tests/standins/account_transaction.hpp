#pragma once
// One transaction in which SQL runs as the table API runs a request: under the API role that the
// request's verified claims name ("authenticated" for an account, "anon" for the anonymous key)
// and with those claims in `request.jwt.claims`, where auth.uid() reads the account id. The row
// policies apply. Rolled back unless committed. It runs on a connection leased from the pool
// for its whole life, so it overlaps with other requests' transactions as the database allows.

#include "connection_pool.hpp"
#include "pg_connection.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <vector>

namespace tolvarium::standins {

class AccountTransaction {
public:
    // Any role other than "authenticated" runs as "anon". Throws PgFailure when the
    // transaction cannot start.
    AccountTransaction(ConnectionPool& pool, const nlohmann::json& claims);
    ~AccountTransaction();
    AccountTransaction(const AccountTransaction&) = delete;
    AccountTransaction& operator=(const AccountTransaction&) = delete;

    std::expected<PgResult, PgError> run(const std::string& sql, const std::vector<nlohmann::json>& params = {});
    // Commits; a refusal at commit (a deferred check) is answered like a statement's.
    std::expected<void, PgError> commit();

private:
    ConnectionPool::Lease lease_;
    PgConnection& connection_;
    bool open_ = true;
};

// Claims for an account as its own token would carry them ("" = the anonymous key), for what
// the stand-ins do on an account's behalf.
nlohmann::json request_claims(const std::string& account_id);

}  // namespace tolvarium::standins
