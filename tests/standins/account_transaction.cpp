#include "account_transaction.hpp"

namespace tolvarium::standins {

nlohmann::json request_claims(const std::string& account_id) {
    if (account_id.empty()) return {{"role", "anon"}};
    return {{"aud", "authenticated"}, {"role", "authenticated"}, {"sub", account_id}};
}

AccountTransaction::AccountTransaction(ConnectionPool& pool, const nlohmann::json& claims)
    : lease_(pool.lease()), connection_(*lease_) {
    connection_.exec("begin");
    const std::string role = claims.value("role", "") == "authenticated" ? "authenticated" : "anon";
    auto set = connection_.run("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                               {role, claims.dump()});
    if (!set) {
        connection_.exec_quietly("rollback");
        open_ = false;
        throw PgFailure(set.error());
    }
}

AccountTransaction::~AccountTransaction() {
    if (open_) connection_.exec_quietly("rollback");
}

std::expected<PgResult, PgError> AccountTransaction::run(const std::string& sql, const std::vector<nlohmann::json>& params) {
    return connection_.run(sql, params);
}

std::expected<void, PgError> AccountTransaction::commit() {
    open_ = false;
    auto done = connection_.run("commit");
    if (!done) {
        connection_.exec_quietly("rollback");
        return std::unexpected(done.error());
    }
    return {};
}

}  // namespace tolvarium::standins
