#include "pg_connection.hpp"

#include <libpq-fe.h>

namespace tolvarium::standins {

namespace {

// Type oids of the built-in types that map onto JSON values other than strings.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kJson = 114, kJsonb = 3802;

struct ResultCloser {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

std::string field(const PGresult* result, int code) {
    const char* value = PQresultErrorField(result, code);
    return value ? value : "";
}

PgError error_of(PGconn* connection, const PGresult* result) {
    if (!result) return PgError{"", PQerrorMessage(connection), "", ""};
    PgError error{field(result, PG_DIAG_SQLSTATE), field(result, PG_DIAG_MESSAGE_PRIMARY),
                  field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT)};
    if (error.message.empty()) error.message = PQresultErrorMessage(result);
    return error;
}

nlohmann::json value_at(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return nullptr;
    const std::string text(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
    case kBool: return text == "t";
    case kInt2:
    case kInt4:
    case kInt8: return std::stoll(text);
    case kJson:
    case kJsonb: return nlohmann::json::parse(text);
    default: return text;
    }
}

std::optional<std::string> as_parameter(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return value.dump();  // numbers and booleans print as SQL reads them; objects as JSON text
}

}  // namespace

std::expected<std::unique_ptr<PgConnection>, std::string> PgConnection::open(const std::string& conninfo) {
    PGconn* connection = PQconnectdb(conninfo.c_str());
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        std::string message = connection ? PQerrorMessage(connection) : "out of memory";
        PQfinish(connection);
        return std::unexpected("cannot connect to the stand-ins' database: " + message);
    }
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(connection));
}

PgConnection::~PgConnection() { PQfinish(connection_); }

std::expected<PgResult, PgError> PgConnection::run(const std::string& sql, const std::vector<nlohmann::json>& params) {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(params.size());
    for (const auto& param : params) texts.push_back(as_parameter(param));
    std::vector<const char*> values;
    for (const auto& text : texts) values.push_back(text ? text->c_str() : nullptr);
    Result result(PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return std::unexpected(error_of(connection_, result.get()));
    PgResult out;
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    for (int r = 0; r < rows; ++r) {
        nlohmann::json row = nlohmann::json::object();
        for (int c = 0; c < columns; ++c) row[PQfname(result.get(), c)] = value_at(result.get(), r, c);
        out.rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(result.get());
    if (affected && *affected) out.affected = std::stoll(affected);
    return out;
}

std::vector<nlohmann::json> PgConnection::query(const std::string& sql, const std::vector<nlohmann::json>& params) {
    std::string numbered;
    int next = 0;
    bool quoted = false;
    for (char c : sql) {
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted) numbered += "$" + std::to_string(++next);
        else numbered += c;
    }
    auto result = run(numbered, params);
    if (!result) throw PgFailure(result.error());
    return std::move(result->rows);
}

void PgConnection::exec(const std::string& sql) {
    Result result(PQexec(connection_, sql.c_str()));
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw PgFailure(error_of(connection_, result.get()));
}

void PgConnection::exec_quietly(const std::string& sql) noexcept {
    PQclear(PQexec(connection_, sql.c_str()));
}

bool PgConnection::in_transaction() const {
    const auto status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PgConnection::usable() const {
    return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

std::string quote_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace tolvarium::standins
