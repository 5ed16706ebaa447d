// The table API under /rest/v1: reads, inserts (with upsert), updates and deletes on the tables
// of the backend's database, each request one transaction under the caller's API role, so the
// row policies decide; answered as the real table API answers: status codes, Prefer handling,
// the row cap with Content-Range, and error bodies. Served without the state's mutex, which is
// taken only to check the token: requests overlap in the database as they do on the service.

#include "account_transaction.hpp"
#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "rest_query.hpp"
#include "router.hpp"
#include "rpc_functions.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr const char* kAlias = "_t";

void reply_error(httplib::Response& res, const RestError& error) {
    reply_rest_error(res, error.status, error.code, error.message, error.details, error.hint);
}

struct Call {
    const TableInfo* table = nullptr;
    nlohmann::json claims;  // as verified, handed to the database
    bool anonymous = true;
    RestQuery query;
    Preferences prefer;
    long long row_cap = 0;  // max_rows when the request came

    std::string target() const { return "public." + quote_identifier(table->name); }
    RestError refused(const PgError& error) const { return rest_error_from(error, anonymous); }
};

// The request's claims and the row cap, read under the state's mutex (sessions and switches
// are the stand-ins' bookkeeping); the transaction that follows runs without it.
std::expected<json, DataRefusal> verified_claims(ServiceState& state, const httplib::Request& req, long long& row_cap) {
    std::lock_guard lock(state.mutex);
    row_cap = state.config.max_rows;
    return claims_for_data(state, bearer_token(req));
}

std::optional<Call> begin(ServiceState& state, const httplib::Request& req, httplib::Response& res,
                          const std::string& table_name) {
    Call call;
    call.table = state.schema.table(table_name);
    if (!call.table) {
        reply_rest_error(res, 404, "PGRST205", "Could not find the table 'public." + table_name + "' in the schema cache");
        return std::nullopt;
    }
    auto claims = verified_claims(state, req, call.row_cap);
    if (!claims) {
        reply_rest_error(res, 401, claims.error().code, claims.error().message);
        return std::nullopt;
    }
    call.claims = *claims;
    call.anonymous = account_of(*claims).empty();
    auto query = parse_rest_query(decode_query(raw_query(req)), *call.table);
    if (!query) {
        reply_error(res, query.error());
        return std::nullopt;
    }
    call.query = *query;
    call.prefer = parse_prefer(req.get_header_value("Prefer"));
    return call;
}

// The rows a change answers as one JSON value: "WITH _w AS (change RETURNING *) SELECT ...".
std::string representation_of(const std::string& change, const Call& call) {
    return "WITH _w AS (" + change + " RETURNING " + kAlias + ".*) SELECT coalesce(json_agg(_r), '[]'::json) AS body FROM (SELECT " +
           select_sql(call.query.select, "_w") + " FROM _w) _r";
}

// Runs a change in its own transaction and writes the reply: the rows with `with_body` under
// return=representation, else nothing with `without_body`.
void run_change(ServiceState& state, httplib::Response& res, const Call& call, const std::string& change,
                const std::vector<json>& params, int with_body, int without_body) {
    const bool represent = call.prefer.return_mode == "representation";
    AccountTransaction transaction(state.database->pool(), call.claims);
    auto done = transaction.run(represent ? representation_of(change, call) : change, params);
    if (!done) return reply_error(res, call.refused(done.error()));
    if (auto committed = transaction.commit(); !committed) return reply_error(res, call.refused(committed.error()));
    if (represent) return reply_json(res, with_body, done->rows.at(0)["body"]);
    reply_empty(res, without_body);
}

void read(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    // The rows asked for by offset and limit, never more than the row cap, which a client that
    // reads only the first page runs into. (A Range header never gets here: the HTTP server
    // answers it with 416 itself, so clients page with offset and limit.)
    const std::size_t first = call->query.offset;
    std::optional<std::size_t> count = call->query.limit;
    if (call->row_cap > 0) count = std::min<std::size_t>(count.value_or(call->row_cap), call->row_cap);

    std::vector<json> params;
    const std::string where = where_sql(call->query.filters, kAlias, params);
    std::string sql = "SELECT coalesce(json_agg(_r), '[]'::json) AS body FROM (SELECT " + select_sql(call->query.select, kAlias) +
                      " FROM " + call->target() + " " + kAlias + where + order_sql(call->query.order, kAlias);
    if (count) sql += " LIMIT " + std::to_string(*count);
    if (first > 0) sql += " OFFSET " + std::to_string(first);
    sql += ") _r";

    AccountTransaction transaction(state.database->pool(), call->claims);
    auto page = transaction.run(sql, params);
    if (!page) return reply_error(res, call->refused(page.error()));
    std::optional<long long> total;
    if (!call->prefer.count.empty()) {
        auto counted = transaction.run("SELECT count(*) AS total FROM " + call->target() + " " + kAlias + where, params);
        if (!counted) return reply_error(res, call->refused(counted.error()));
        total = counted->rows.at(0)["total"].get<long long>();
    }
    if (auto committed = transaction.commit(); !committed) return reply_error(res, call->refused(committed.error()));

    const json rows = page->rows.at(0)["body"];
    const std::string total_text = total ? std::to_string(*total) : "*";
    res.set_header("Content-Range", rows.empty() ? "*/" + total_text
                                                 : std::to_string(first) + "-" + std::to_string(first + rows.size() - 1) +
                                                       "/" + total_text);
    // A page that is known to leave rows out is partial content.
    const bool partial = total && !rows.empty() && (first > 0 || static_cast<long long>(first + rows.size()) < *total);
    reply_json(res, partial ? 206 : 200, rows);
}

// The columns a body names, checked against the table, in the order first seen.
std::expected<std::vector<std::string>, RestError> body_columns(const json& items, const TableInfo& table) {
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (const auto& item : items) {
        if (!item.is_object()) return std::unexpected(RestError{400, "PGRST102", "Empty or invalid json"});
        for (const auto& [name, value] : item.items()) {
            if (!table.has(name)) {
                return std::unexpected(RestError{400, "PGRST204",
                                                 "Could not find the '" + name + "' column of '" + table.name +
                                                     "' in the schema cache"});
            }
            if (seen.insert(name).second) columns.push_back(name);
        }
    }
    return columns;
}

std::string column_list(const std::vector<std::string>& columns, const std::string& prefix = "") {
    std::string out;
    for (const auto& column : columns) out += (out.empty() ? "" : ", ") + prefix + quote_identifier(column);
    return out;
}

void insert(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    const auto body = json_body(req);
    if (!body || !(body->is_object() || body->is_array())) {
        return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
    }
    const json items = body->is_array() ? *body : json::array({*body});
    // An array inserts the columns of its objects, which must all name the same ones.
    for (const auto& item : items) {
        if (!item.is_object() || !items[0].is_object()) continue;  // refused below
        if (item.size() != items[0].size() ||
            std::ranges::any_of(item.items(), [&](const auto& member) { return !items[0].contains(member.key()); })) {
            return reply_error(res, RestError{400, "PGRST102", "All object keys must match"});
        }
    }
    auto columns = body_columns(items, *call->table);
    if (!columns) return reply_error(res, columns.error());
    if (items.empty()) {
        if (call->prefer.return_mode == "representation") return reply_json(res, 201, json::array());
        return reply_empty(res, 201);
    }
    if (columns->empty()) {
        // An empty object is a row of defaults only.
        if (items.size() > 1) return reply_error(res, RestError{400, "PGRST102", "All object keys must match"});
        return run_change(state, res, *call, "INSERT INTO " + call->target() + " AS " + kAlias + " DEFAULT VALUES", {}, 201, 201);
    }
    // The rows go in as one JSON array that the database turns into records of the table.
    std::string change = "INSERT INTO " + call->target() + " AS " + kAlias + " (" + column_list(*columns) + ") SELECT " +
                         column_list(*columns) + " FROM json_populate_recordset(NULL::" + call->target() + ", $1::json)";
    const auto& key = call->query.on_conflict.empty() ? call->table->primary_key : call->query.on_conflict;
    if (call->prefer.resolution == "merge-duplicates" || call->prefer.resolution == "ignore-duplicates") {
        change += " ON CONFLICT (" + column_list(key) + ")";
        if (call->prefer.resolution == "ignore-duplicates") {
            change += " DO NOTHING";
        } else {
            // Only what was sent replaces the stored values; the stored row keeps the rest.
            std::string assignments;
            for (const auto& column : *columns) {
                assignments += (assignments.empty() ? "" : ", ") + quote_identifier(column) + " = EXCLUDED." + quote_identifier(column);
            }
            change += " DO UPDATE SET " + assignments;
        }
    }
    run_change(state, res, *call, change, {items.dump()}, 201, 201);
}

void update(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    const auto body = json_body(req);
    if (!body || !body->is_object()) return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
    auto columns = body_columns(json::array({*body}), *call->table);
    if (!columns) return reply_error(res, columns.error());
    if (columns->empty()) {
        if (call->prefer.return_mode == "representation") return reply_json(res, 200, json::array());
        return reply_empty(res, 204);
    }
    std::vector<json> params{body->dump()};
    std::string assignments;
    for (const auto& column : *columns) {
        assignments += (assignments.empty() ? "" : ", ") + quote_identifier(column) + " = _b." + quote_identifier(column);
    }
    // Rows the policy hides are left out, as the database does: no row is no error.
    const std::string change = "UPDATE " + call->target() + " AS " + kAlias + " SET " + assignments +
                               " FROM (SELECT * FROM json_populate_record(NULL::" + call->target() + ", $1::json)) _b" +
                               where_sql(call->query.filters, kAlias, params);
    run_change(state, res, *call, change, params, 200, 204);
}

void remove(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    std::vector<json> params;
    const std::string change = "DELETE FROM " + call->target() + " AS " + kAlias + where_sql(call->query.filters, kAlias, params);
    run_change(state, res, *call, change, params, 200, 204);
}

void rpc(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    long long row_cap = 0;
    auto claims = verified_claims(state, req, row_cap);
    if (!claims) return reply_rest_error(res, 401, claims.error().code, claims.error().message);
    json args = json::object();
    if (!req.body.empty()) {
        const auto body = json_body(req);
        if (!body || !body->is_object()) return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
        args = *body;
    }
    // A set's rows are filtered, ordered and paged as a table's are, by the columns it returns.
    RowWindow window;
    if (const FunctionInfo* function = state.schema.function(captures[0], args); function && function->returns_set) {
        auto query = parse_rest_query(decode_query(raw_query(req)), TableInfo{function->name, function->result_columns, {}});
        if (!query) return reply_error(res, query.error());
        window = RowWindow{std::move(query->filters), std::move(query->order), query->offset, query->limit, row_cap};
    }
    call_rpc(state, *claims, captures[0], args, res, window);
}

}  // namespace

void add_rest_routes(Router& router) {
    router.add("POST", "/rest/v1/rpc/([A-Za-z0-9_]+)", rpc);
    router.add("GET", "/rest/v1/([A-Za-z0-9_]+)", read);
    router.add("POST", "/rest/v1/([A-Za-z0-9_]+)", insert);
    router.add("PATCH", "/rest/v1/([A-Za-z0-9_]+)", update);
    router.add("DELETE", "/rest/v1/([A-Za-z0-9_]+)", remove);
}

}  // namespace tolvarium::standins
