// The table API under /rest/v1: reads, inserts (with upsert), updates and deletes on the tables
// of table_schema, with the row policies of row_policies, answered as the real table API
// answers: status codes, Prefer handling, Content-Range and error bodies.

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "rest_query.hpp"
#include "router.hpp"
#include "row_policies.hpp"
#include "rpc_functions.hpp"
#include "table_store.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

void reply_error(httplib::Response& res, const RestError& error) {
    reply_rest_error(res, error.status, error.code, error.message, error.details, error.hint);
}

RestError policy_error(const TableSpec& table, const std::string& uid) {
    // The anonymous role is told 401, a signed-in account 403, as the table API does.
    return RestError{uid.empty() ? 401 : 403, "42501",
                     "new row violates row-level security policy for table \"" + table.name + "\""};
}

struct Call {
    const TableSpec* table = nullptr;
    std::string uid;
    RestQuery query;
    Preferences prefer;
};

std::optional<Call> begin(ServiceState& state, const httplib::Request& req, httplib::Response& res,
                          const std::string& table_name) {
    Call call;
    call.table = find_table(table_name);
    if (!call.table) {
        reply_rest_error(res, 404, "PGRST205", "Could not find the table 'public." + table_name + "' in the schema cache");
        return std::nullopt;
    }
    auto uid = authenticate_for_data(state, bearer_token(req));
    if (!uid) {
        reply_rest_error(res, 401, uid.error().code, uid.error().message);
        return std::nullopt;
    }
    call.uid = *uid;
    auto query = parse_rest_query(decode_query(raw_query(req)), *call.table);
    if (!query) {
        reply_error(res, query.error());
        return std::nullopt;
    }
    call.query = *query;
    call.prefer = parse_prefer(req.get_header_value("Prefer"));
    return call;
}

std::vector<StoredRow> matching_rows(ServiceState& state, const Call& call, Action action) {
    std::vector<StoredRow> out;
    for (auto& row : load_rows(state, *call.table)) {
        if (row_matches(row.doc, call.query.filters, *call.table) &&
            row_visible_for(state, *call.table, action, call.uid, row.doc)) {
            out.push_back(std::move(row));
        }
    }
    return out;
}

json projected(const std::vector<json>& docs, const RestQuery& query) {
    json out = json::array();
    for (const auto& doc : docs) out.push_back(project(doc, query.select));
    return out;
}

void reply_changed(httplib::Response& res, const Call& call, const std::vector<json>& docs, int with_body,
                   int without_body) {
    if (call.prefer.return_mode == "representation") {
        reply_json(res, with_body, projected(docs, call.query));
    } else {
        reply_empty(res, without_body);
    }
}

void read(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    auto rows = matching_rows(state, *call, Action::select);
    sort_rows(rows, call->query.order, *call->table);
    const std::size_t total = rows.size();
    std::vector<json> page;
    for (std::size_t i = call->query.offset; i < rows.size(); ++i) {
        if (call->query.limit && page.size() >= *call->query.limit) break;
        page.push_back(rows[i].doc);
    }
    const std::string total_text = call->prefer.count.empty() ? "*" : std::to_string(total);
    res.set_header("Content-Range", page.empty() ? "*/" + total_text
                                                 : std::to_string(call->query.offset) + "-" +
                                                       std::to_string(call->query.offset + page.size() - 1) + "/" +
                                                       total_text);
    reply_json(res, 200, projected(page, call->query));
}

// One row of an insert: a new row, or with merge-duplicates the update of the row that has the
// same key. Answers the stored content, nothing for an ignored duplicate, or the refusal.
std::expected<std::optional<json>, RestError> insert_one(ServiceState& state, const Call& call, const json& sent) {
    const TableSpec& table = *call.table;
    auto doc = checked_values(state, table, sent, true);
    if (!doc) return std::unexpected(doc.error());
    if (auto ref = reference_error(state, table, *doc)) return std::unexpected(*ref);
    const auto conflict_key = call.query.on_conflict.empty() ? table.primary_key : call.query.on_conflict;
    const auto keys = table.keys();
    if (std::find(keys.begin(), keys.end(), conflict_key) == keys.end()) {
        return std::unexpected(RestError{400, "42P10",
                                         "there is no unique or exclusion constraint matching the ON CONFLICT specification"});
    }
    if (auto existing = row_with_key(state, table, *doc, conflict_key)) {
        if (call.prefer.resolution == "ignore-duplicates") return std::optional<json>();
        if (call.prefer.resolution != "merge-duplicates") return std::unexpected(duplicate_key_error(table, conflict_key, *doc));
        // Only what was sent replaces the stored values; the stored row keeps its identity.
        json merged = existing->doc;
        for (const auto& [name, value] : sent.items()) merged[name] = value;
        if (!row_visible_for(state, table, Action::update, call.uid, existing->doc) ||
            !row_writable(state, table, Action::update, call.uid, merged)) {
            return std::unexpected(policy_error(table, call.uid));
        }
        store_row(state, existing->seq, merged);
        return std::optional<json>(merged);
    }
    if (!row_writable(state, table, Action::insert, call.uid, *doc)) return std::unexpected(policy_error(table, call.uid));
    for (const auto& key : keys) {
        if (row_with_key(state, table, *doc, key)) return std::unexpected(duplicate_key_error(table, key, *doc));
    }
    store_new_row(state, table, *doc);
    after_insert(state, table, *doc);
    return std::optional<json>(*doc);
}

void insert(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    const auto body = json_body(req);
    if (!body || !(body->is_object() || body->is_array())) {
        return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
    }
    const json items = body->is_array() ? *body : json::array({*body});
    // All rows or none: the work runs in one transaction that a refusal rolls back.
    state.store.exec("SAVEPOINT rest_insert");
    std::vector<json> stored;
    for (const auto& item : items) {
        auto outcome = insert_one(state, *call, item);
        if (!outcome) {
            state.store.exec("ROLLBACK TO rest_insert; RELEASE rest_insert");
            return reply_error(res, outcome.error());
        }
        if (*outcome) stored.push_back(**outcome);
    }
    state.store.exec("RELEASE rest_insert");
    reply_changed(res, *call, stored, 201, 201);
}

void update(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    const auto body = json_body(req);
    if (!body || !body->is_object()) return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
    auto values = checked_values(state, *call->table, *body, false);
    if (!values) return reply_error(res, values.error());
    // Rows the policy hides are silently left out, as the database does: 0 rows is no error.
    auto rows = matching_rows(state, *call, Action::update);
    std::vector<json> changed;
    for (const auto& row : rows) {
        json next = row.doc;
        for (const auto& [name, value] : values->items()) next[name] = value;
        if (!row_writable(state, *call->table, Action::update, call->uid, next)) {
            return reply_error(res, policy_error(*call->table, call->uid));
        }
        for (const auto& key : call->table->keys()) {
            if (row_with_key(state, *call->table, next, key, row.seq)) {
                return reply_error(res, duplicate_key_error(*call->table, key, next));
            }
        }
        changed.push_back(next);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) store_row(state, rows[i].seq, changed[i]);
    reply_changed(res, *call, changed, 200, 204);
}

void remove(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto call = begin(state, req, res, captures[0]);
    if (!call) return;
    std::vector<json> removed;
    for (const auto& row : matching_rows(state, *call, Action::remove)) {
        erase_row(state, *call->table, row);
        removed.push_back(row.doc);
    }
    reply_changed(res, *call, removed, 200, 204);
}

void rpc(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    auto uid = authenticate_for_data(state, bearer_token(req));
    if (!uid) return reply_rest_error(res, 401, uid.error().code, uid.error().message);
    json args = json::object();
    if (!req.body.empty()) {
        const auto body = json_body(req);
        if (!body || !body->is_object()) return reply_error(res, RestError{400, "PGRST102", "Empty or invalid json"});
        args = *body;
    }
    call_rpc(state, *uid, captures[0], args, res);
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
