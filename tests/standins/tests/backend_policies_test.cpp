// The backend's row policies and functions on the real database: with a team of owner, admin and
// member and one account outside it, each may do exactly what its role allows; each account
// reaches only its own rows. Every case runs on a team (and rows) of its own.

#include "standins_fixture.hpp"

#include <functional>
#include <map>
#include <set>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

const httplib::Headers kRepresentation = {{"Prefer", "return=representation"}};

// The members are public, and call is made public again, because the operations below are plain
// lambdas outside the class that reach everything through a fixture reference.
class BackendPoliciesTest : public StandInsTest {
public:
    using StandInsTest::call;

    void SetUp() override {
        StandInsTest::SetUp();
        for (const char* who : {"owner", "admin", "member", "outsider"}) {
            accounts[who] = sign_up_and_in(std::string(who) + "@example.com");
        }
    }

    // Looks the account up with at(), so a name that SetUp did not sign up throws instead of
    // quietly adding an empty entry.
    std::string id(const std::string& who) { return id_of(accounts.at(who)); }
    std::string token(const std::string& who) { return token_of(accounts.at(who)); }

    // Inserts without any account's token and returns the stored row, so that callers can read
    // generated values such as "id". On failure the expectation records the error and a null comes
    // back; reading its "id" into a string then throws, which ends the test there.
    json seed(const std::string& table, const json& row) {
        auto stored = standins->insert_row(table, row);
        EXPECT_TRUE(stored) << table << ": " << (stored ? "" : stored.error());
        return stored ? *stored : json();
    }

    // A category of "owner" with "admin" and "member"; "outsider" is no member.
    std::string make_team() {
        // No membership is seeded for the owner, yet the team counts three members elsewhere in
        // these tests: storing the category adds the owner's own. Seeding leaves no audit rows
        // either, which the exact counts on the audit log need.
        const std::string category = seed("team_categories", {{"owner_id", id("owner")}, {"name", "Equipo"}, {"enc_key", "k"}})["id"];
        seed("team_members", {{"team_category_id", category}, {"member_id", id("admin")}, {"role", "admin"}});
        seed("team_members", {{"team_category_id", category}, {"member_id", id("member")}, {"role", "member"}});
        return category;
    }

    // The stored rows of a table that match a column value, policies ignored.
    std::size_t stored_count(const std::string& table, const std::string& column, const json& value) {
        // A row without the column is compared as null, so it counts only when null is the value
        // asked for. Each comparison adds 0 or 1. The count covers the rows of every team, not
        // just the current one.
        std::size_t n = 0;
        for (const auto& row : standins->table_rows(table)) n += row.value(column, json()) == value;
        return n;
    }

    // Keyed by role name; each value is the sign-in result from which both the id and the token
    // are read.
    std::map<std::string, json> accounts;
};

// What one attempt did: whether it took effect, and the status it was answered with.
struct Outcome {
    // Kept apart from the status because a 204 answers a change that worked as well as one that
    // matched no row. Writes are judged by the stored rows, reads by the size of the answer.
    bool took_effect = false;
    int status = 0;
};

// The owner's own refusal of this one is a 403 (the new row fails), the others' a 204 (no row).
constexpr int kNotChecked = 0;

// One thing a role may try on a team. The loop runs it once for each role in the allowed map, each
// time on a new team, so an attempt may seed what it needs and need not tidy up.
struct Operation {
    std::string name;
    std::function<Outcome(BackendPoliciesTest&, const std::string& who, const std::string& category)> attempt;
    int refused_status;  // what a refusal answers: 204 for a change matching nothing, 403, 200 ...
    std::map<std::string, bool> allowed;  // by role
};

// Starts with all four roles refused and raises the named ones, so that refused roles stay in the
// map and are tried as well. For example, only({"owner"}) gives one run that must succeed and
// three that must not; only({}) gives four refusals.
std::map<std::string, bool> only(std::initializer_list<const char*> roles) {
    std::map<std::string, bool> out{{"owner", false}, {"admin", false}, {"member", false}, {"outsider", false}};
    for (const char* role : roles) out[role] = true;
    return out;
}

// The lambdas capture nothing and run later, from the test's loop; each gets the fixture, the
// acting role and the category as arguments. The values they write, such as "Nuevo" or "falso",
// differ from what make_team stores, so finding one proves the attempt wrote it.
std::vector<Operation> team_operations() {
    using T = BackendPoliciesTest;
    return {
        {"read the category", [](T& t, const std::string& who, const std::string& c) {
             // Policies filter reads rather than refuse them: an outsider gets 200 with an empty
             // array, so the size is what tells.
             const Reply r = t.call("GET", "/rest/v1/team_categories?id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"rename the category", [](T& t, const std::string& who, const std::string& c) {
             // For the admin and the member the row does not match for update, although they can
             // read it; the answer is a 204 and the name stays.
             const Reply r = t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"name", "Nuevo"}}, t.token(who));
             return Outcome{t.stored_count("team_categories", "name", "Nuevo") == 1, r.status};
         }, 204, only({"owner"})},
        {"change the category's key", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"enc_key", "otra"}}, t.token(who));
             return Outcome{t.stored_count("team_categories", "enc_key", "otra") == 1, r.status};
         }, 204, only({"owner"})},
        {"hand the category to another owner", [](T& t, const std::string& who, const std::string& c) {
             // The new owner is the admin, so the admin's own run is an attempt to take the team
             // over.
             const Reply r = t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"owner_id", t.id("admin")}}, t.token(who));
             return Outcome{t.stored_count("team_categories", "owner_id", t.id("admin")) == 1, r.status};
         }, kNotChecked, only({})},
        {"delete the category", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("DELETE", "/rest/v1/team_categories?id=eq." + c, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_categories", "id", c) == 0, r.status};
         }, 204, only({"owner"})},
        {"create a category owned by the owner", [](T& t, const std::string& who, const std::string&) {
             // The owner_id stays the owner's whoever calls, so the other three forge a category
             // in the owner's name. The owner's run leaves a second category beside the one from
             // make_team, and the clean-up in the loop removes both.
             const Reply r = t.call("POST", "/rest/v1/team_categories", json{{"owner_id", t.id("owner")}, {"name", "Falsa"}, {"enc_key", "k"}},
                                    t.token(who));
             return Outcome{t.stored_count("team_categories", "name", "Falsa") == 1, r.status};
         }, 403, only({"owner"})},
        {"read the entries", [](T& t, const std::string& who, const std::string& c) {
             // Seeded after the team was made, so exactly one entry can match the filter.
             t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"title", "e"}, {"data_enc", "x"}});
             const Reply r = t.call("GET", "/rest/v1/team_entries?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"add an entry", [](T& t, const std::string& who, const std::string& c) {
             // Here created_by is the caller's own id, which leaves the role as the only ground
             // for refusal.
             const Reply r = t.call("POST", "/rest/v1/team_entries",
                                    json{{"team_category_id", c}, {"created_by", t.id(who)}, {"title", "nueva"}, {"data_enc", "x"}},
                                    t.token(who), kRepresentation);
             return Outcome{t.stored_count("team_entries", "title", "nueva") == 1, r.status};
         }, 403, only({"owner", "admin"})},
        {"add an entry in another's name", [](T& t, const std::string& who, const std::string& c) {
             // Picks an account that is never the caller: the owner signs as the admin, everyone
             // else as the owner. Even the two roles that may add entries are refused this way.
             const std::string other = who == "owner" ? "admin" : "owner";
             const Reply r = t.call("POST", "/rest/v1/team_entries",
                                    json{{"team_category_id", c}, {"created_by", t.id(other)}, {"title", "nueva"}, {"data_enc", "x"}},
                                    t.token(who));
             return Outcome{t.stored_count("team_entries", "title", "nueva") == 1, r.status};
         }, 403, only({})},
        {"change an entry", [](T& t, const std::string& who, const std::string& c) {
             // The entry is the owner's, so the admin's run shows that managing rights extend to
             // entries made by others.
             const std::string e = t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"data_enc", "x"}})["id"];
             const Reply r = t.call("PATCH", "/rest/v1/team_entries?id=eq." + e, json{{"title", "cambiada"}}, t.token(who));
             return Outcome{t.stored_count("team_entries", "title", "cambiada") == 1, r.status};
         }, 204, only({"owner", "admin"})},
        {"delete an entry", [](T& t, const std::string& who, const std::string& c) {
             // Seeded for each run, so a count of 0 afterwards can only come from this delete.
             const std::string e = t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"data_enc", "x"}})["id"];
             const Reply r = t.call("DELETE", "/rest/v1/team_entries?id=eq." + e, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_entries", "id", e) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"read the members", [](T& t, const std::string& who, const std::string& c) {
             // Three rows are the owner, the admin and the member. Partial sight of the list, such
             // as one's own row alone, would count as no effect.
             const Reply r = t.call("GET", "/rest/v1/team_members?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 3, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"list the members", [](T& t, const std::string& who, const std::string& c) {
             // The size is tested first because an outsider receives an empty array, where element
             // 0 does not exist. The owner is expected at the head of the list.
             const Reply r = t.call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", c}}, t.token(who));
             return Outcome{r.json().size() == 3 && r.json()[0]["member_email"] == "owner@example.com", r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"remove the member", [](T& t, const std::string& who, const std::string& c) {
             // The member is among the allowed roles because in that run it deletes its own
             // membership, which is how one leaves.
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("member"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("member")) == 0, r.status};
         }, 204, only({"owner", "admin", "member"})},
        {"remove the admin", [](T& t, const std::string& who, const std::string& c) {
             // The admin may leave and the owner may remove it, while a plain member's delete
             // matches nothing.
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("admin"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("admin")) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"remove the owner", [](T& t, const std::string& who, const std::string& c) {
             // Not even the owner can delete the owner's membership, so a team cannot lose it this
             // way; it goes only with the category.
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("owner"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("owner")) == 0, r.status};
         }, 204, only({})},
        {"join without an invitation", [](T& t, const std::string& who, const std::string& c) {
             // The row is for the outsider in every run. The owner and the admin are refused too,
             // so membership comes from accepting an invitation and not from an insert.
             const Reply r = t.call("POST", "/rest/v1/team_members",
                                    json{{"team_category_id", c}, {"member_id", t.id("outsider")}, {"role", "member"}}, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("outsider")) == 1, r.status};
         }, 403, only({})},
        {"change a role directly", [](T& t, const std::string& who, const std::string& c) {
             // The team starts with one admin, so a count of 2 would mean the member was raised.
             // The owner's PATCH has no effect either: roles change through the function tried
             // next.
             const Reply r = t.call("PATCH", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("member"),
                                    json{{"role", "admin"}}, t.token(who));
             return Outcome{t.stored_count("team_members", "role", "admin") == 2, r.status};
         }, 204, only({})},
        {"promote the member", [](T& t, const std::string& who, const std::string& c) {
             // This function answers 200 even when it refuses and puts an "error" in the body. The
             // status therefore proves nothing, and the expectation below ties the error to the
             // role not having changed.
             const Reply r = t.call("POST", "/rest/v1/rpc/set_team_member_role",
                                    json{{"p_category_id", c}, {"p_member_id", t.id("member")}, {"p_role", "admin"}}, t.token(who));
             const bool promoted = t.stored_count("team_members", "role", "admin") == 2;
             EXPECT_EQ(r.json().contains("error"), !promoted) << r.body;
             return Outcome{promoted, r.status};
         }, 200, only({"owner"})},
        {"read the invitations", [](T& t, const std::string& who, const std::string& c) {
             // Plain members get an empty list here, unlike for entries and members, since an
             // invitation holds an address and a token.
             t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "x@example.com"}, {"token", "t-" + who}});
             const Reply r = t.call("GET", "/rest/v1/team_invitations?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin"})},
        {"invite", [](T& t, const std::string& who, const std::string& c) {
             // The on_conflict columns with merge-duplicates make this an upsert: a second
             // invitation to the same address in the same team updates the row instead of failing.
             // In this run there is none yet, so it inserts.
             const Reply r = t.call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                                    json{{"team_category_id", c}, {"invitee_email", "y@example.com"}, {"token", "t-" + who}, {"status", "pending"}},
                                    t.token(who), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
             return Outcome{t.stored_count("team_invitations", "invitee_email", "y@example.com") == 1, r.status};
         }, 403, only({"owner", "admin"})},
        {"revoke an invitation", [](T& t, const std::string& who, const std::string& c) {
             // The id is kept before the delete, since the check afterwards looks for that very
             // row.
             const std::string i = t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "x@example.com"}, {"token", "t-" + who}})["id"];
             const Reply r = t.call("DELETE", "/rest/v1/team_invitations?id=eq." + i, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_invitations", "id", i) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"read the audit log", [](T& t, const std::string& who, const std::string& c) {
             // One row is expected in all, the seeded one, which holds because seeding the team
             // writes nothing to the log.
             t.seed("team_audit_log", {{"team_category_id", c}, {"action", "category_created"}});
             const Reply r = t.call("GET", "/rest/v1/team_audit_log?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"log an action", [](T& t, const std::string& who, const std::string& c) {
             // A 404 for every role, the owner included: clients are offered no function for
             // writing log lines of their own. Any row with the caller as actor would betray that
             // one was written.
             const Reply r = t.call("POST", "/rest/v1/rpc/log_team_action",
                                    json{{"p_category_id", c}, {"p_action", "member_left"}, {"p_target_label", nullptr}, {"p_details", json::object()}},
                                    t.token(who));
             return Outcome{t.stored_count("team_audit_log", "actor_id", t.id(who)) == 1, r.status};
         }, 404, only({})},
        {"write the audit log directly", [](T& t, const std::string& who, const std::string& c) {
             // The table refuses inserts from the owner as well; rows get there only as a result
             // of real changes.
             const Reply r = t.call("POST", "/rest/v1/team_audit_log", json{{"team_category_id", c}, {"action", "falso"}}, t.token(who));
             return Outcome{t.stored_count("team_audit_log", "action", "falso") == 1, r.status};
         }, 403, only({})},
    };
}

TEST_F(BackendPoliciesTest, EachTeamRoleMayDoExactlyWhatItAllows) {
    for (const auto& operation : team_operations()) {
        for (const auto& [who, allowed] : operation.allowed) {
            // Made inside the inner loop, so what one role did, such as deleting the category,
            // cannot decide the next role's result.
            const std::string category = make_team();
            const Outcome outcome = operation.attempt(*this, who, category);
            EXPECT_EQ(outcome.took_effect, allowed) << who << " may " << (allowed ? "" : "not ") << operation.name;
            // Statuses are compared for refusals only; a permitted attempt is judged by its
            // effect.
            if (!allowed && operation.refused_status != kNotChecked) {
                EXPECT_EQ(outcome.status, operation.refused_status) << who << ": " << operation.name;
            }
            // Clean slate for the next case: the owner's teams and everything in them go.
            call("DELETE", "/rest/v1/team_categories", std::nullopt, token("owner"));
            // Stops the whole test if a team is left over, because later counts would include it:
            // a remaining "Nuevo" would make a refused rename look successful. It also catches a
            // category that changed owner, which the owner's delete would not reach.
            ASSERT_EQ(standins->table_rows("team_categories"), json::array()) << operation.name;
        }
    }
}


// A table of rows that belong to one account, and a row of it for an account.
struct OwnTable {
    std::string name;
    // The column that ties a row to its account. It serves as the request's filter and as the key
    // for counting, and its name differs by table.
    std::string owner_column;
    // Builds a row for the given account id. The same row is seeded directly or posted as the
    // insert, so it must hold the columns the table requires.
    std::function<json(const std::string& account)> row;
    std::string changed_column;  // what an update sets to "cambiado"
    // Says what the account may do with its own rows; on another account's rows each action is
    // expected to fail without being listed here.
    std::map<std::string, bool> allowed;  // read, insert, update, delete: on the account's own rows
};

// Vault entries must stay first, because another test takes element 0 for a row with a user_id.
// The last table is the exception to full access: an account may read and delete its discord_links
// row but neither insert nor update it.
std::vector<OwnTable> own_tables() {
    const auto all = std::map<std::string, bool>{{"read", true}, {"insert", true}, {"update", true}, {"delete", true}};
    return {
        {"vault_entries", "user_id", [](const std::string& a) {
             return json{{"user_id", a}, {"title_enc", "t"}, {"username_enc", "u"}, {"password_enc", "p"}, {"url_enc", ""},
                         {"notes_enc", ""}, {"category", "general"}, {"is_deleted", false}};
         }, "title_enc", all},
        {"user_profiles", "id", [](const std::string& a) { return json{{"id", a}, {"enc_salt", "sal"}}; }, "display_name", all},
        {"password_sends", "creator_id", [](const std::string& a) {
             return json{{"creator_id", a}, {"name", "n"}, {"data_enc", "x"}, {"max_views", 1}};
         }, "name", all},
        {"discord_links", "user_id", [](const std::string& a) { return json{{"user_id", a}, {"discord_user_id", "42"}}; },
         "discord_username", {{"read", true}, {"insert", false}, {"update", false}, {"delete", true}}},
    };
}

TEST_F(BackendPoliciesTest, AnAccountReachesOnlyItsOwnRows) {
    // Numbers the cases so that each gets new addresses, such as yo1 and otro1, then yo2 and
    // otro2. Rows from earlier cases are left in place; they do no harm because counts go by the
    // fresh account's id.
    int round = 0;
    for (const auto& table : own_tables()) {
        for (const auto& [action, allowed_on_own] : table.allowed) {
            for (const bool own : {true, false}) {
                // Two fresh accounts per case: "me" acts, on its own row or on the other's.
                const std::string n = std::to_string(++round);
                const json me = sign_up_and_in("yo" + n + "@example.com");
                const json other = sign_up_and_in("otro" + n + "@example.com");
                // The account whose row is acted on. The request always carries the token of "me",
                // so only this choice separates the own case from the other's.
                const std::string target = own ? id_of(me) : id_of(other);
                const std::string label = table.name + " " + action + (own ? " own" : " other's");
                const std::string by_owner = "/rest/v1/" + table.name + "?" + table.owner_column + "=eq." + target;
                // Counts anew at each call, so it reflects the table after the request.
                const auto stored = [&] { return stored_count(table.name, table.owner_column, target); };
                bool took_effect = false;
                Reply r;
                // An insert starts with no seeded row; in the other's case it posts a row that
                // claims to be the other account's.
                if (action == "insert") {
                    r = call("POST", "/rest/v1/" + table.name, table.row(target), token_of(me));
                    took_effect = stored() == 1;
                } else {
                    // The row exists before the request, so an action without effect was stopped
                    // by the policy and not by a lack of rows.
                    seed(table.name, table.row(target));
                    if (action == "read") {
                        r = call("GET", by_owner + "&select=*", std::nullopt, token_of(me));
                        took_effect = r.json().size() == 1;
                    } else if (action == "update") {
                        r = call("PATCH", by_owner, json{{table.changed_column, "cambiado"}}, token_of(me));
                        took_effect = false;
                        // Both conditions must hold on the same row, since earlier cases have left
                        // "cambiado" in rows of other accounts.
                        for (const auto& row : standins->table_rows(table.name)) {
                            took_effect |= row[table.owner_column] == target && row[table.changed_column] == "cambiado";
                        }
                    } else {
                        r = call("DELETE", by_owner, std::nullopt, token_of(me));
                        took_effect = stored() == 0;
                    }
                }
                // For example, updating one's own discord_links row gives true && false, so it
                // must fail just like an update of the other's row.
                const bool allowed = own && allowed_on_own;
                EXPECT_EQ(took_effect, allowed) << label;
                if (!allowed) {
                    // The status depends on how a policy refuses: an insert fails the check on the
                    // new row with 403, a read answers 200 with an empty array, and an update or
                    // delete matches nothing and answers 204.
                    EXPECT_EQ(r.status, action == "insert" ? 403 : action == "read" ? 200 : 204) << label << r.body;
                }
            }
        }
    }
}

TEST_F(BackendPoliciesTest, AnAccountCannotMoveItsRowToAnother) {
    // Element 0 is the vault_entries table; the entry belongs to the owner, who may otherwise
    // update it.
    const std::string entry = seed("vault_entries", own_tables()[0].row(id("owner")))["id"];
    const Reply moved = call("PATCH", "/rest/v1/vault_entries?id=eq." + entry, json{{"user_id", id("outsider")}}, token("owner"));
    // A 403 and not a 204: the row matches because it is the caller's, and the refusal falls on
    // the new row, which would belong to someone else. The code 42501 is PostgreSQL's insufficient
    // privilege.
    EXPECT_EQ(moved.status, 403);
    EXPECT_EQ(moved.json()["code"], "42501");
    EXPECT_EQ(stored_count("vault_entries", "user_id", id("owner")), 1u);
}

TEST_F(BackendPoliciesTest, TheAnonymousKeyReachesNoTableAndNoTeamFunction) {
    const std::string category = make_team();
    for (const auto& table : own_tables()) {
        // With a row in the table, the empty answer below shows filtering and not just an empty
        // table.
        seed(table.name, table.row(id("owner")));
        EXPECT_EQ(call("GET", "/rest/v1/" + table.name + "?select=*").json(), json::array()) << table.name;
        // Without a signed-in account a refused write answers 401, where a signed-in one gets 403.
        EXPECT_EQ(call("POST", "/rest/v1/" + table.name, table.row(id("owner"))).status, 401) << table.name;
    }
    EXPECT_EQ(call("GET", "/rest/v1/team_categories?select=*").json(), json::array());
    // The vector's type is spelled out because nested braces alone give the loop no type to
    // deduce.
    for (const auto& [function, args] : std::vector<std::pair<std::string, json>>{
             {"list_team_members", {{"p_category_id", category}}},
             {"leave_team_category", {{"p_category_id", category}}},
             {"set_team_member_role", {{"p_category_id", category}, {"p_member_id", id("member")}, {"p_role", "admin"}}},
             {"accept_team_invitation", {{"p_token", "t"}}}}) {
        const Reply r = call("POST", "/rest/v1/rpc/" + function, args);
        // The refusal comes before the arguments matter: "t" is no stored invitation, and a
        // signed-in caller with an unknown token gets 404 instead.
        EXPECT_EQ(r.status, 401) << function << r.body;
        EXPECT_EQ(r.json()["code"], "42501") << function;
    }
}

TEST_F(BackendPoliciesTest, TheFunctionsBehindThePoliciesAreOutOfTheClientsReach) {
    const std::string category = make_team();
    // The outsider is signed in, so the answer is 403 and not 401. The count at the end checks
    // that the refused call wrote no line.
    const Reply forged = call("POST", "/rest/v1/rpc/append_team_audit",
                              json{{"p_category_id", category}, {"p_action", "falso"}, {"p_target_label", nullptr}, {"p_details", json::object()}},
                              token("outsider"));
    EXPECT_EQ(forged.status, 403) << forged.body;
    EXPECT_EQ(forged.json()["code"], "42501");
    EXPECT_EQ(stored_count("team_audit_log", "action", "falso"), 0u);
}

TEST_F(BackendPoliciesTest, OnlyTheInvitedAccountAcceptsAPendingInvitation) {
    const std::string category = make_team();
    // The invitation is tied to the outsider's address. It is seeded without a status or a role,
    // so the values seen below come from the backend.
    seed("team_invitations", {{"team_category_id", category}, {"invitee_email", "outsider@example.com"}, {"token", "tok"},
                              {"invited_by", id("admin")}});
    const auto accept = [&](const std::string& who) {
        return call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", "tok"}}, token(who));
    };
    // The right token in the wrong account's hands is refused, and the acceptance that follows
    // shows the invitation was not used up by it.
    EXPECT_EQ(accept("member").status, 403);
    const Reply accepted = accept("outsider");
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_EQ(accepted.json()["role"], "member");
    EXPECT_EQ(accepted.json()["member_id"], id("outsider"));
    // The invitation stays in the table after use, with its status changed. Element 0 is the only
    // one, as this test seeds a single row.
    EXPECT_EQ(standins->table_rows("team_invitations")[0]["status"], "accepted");
    // One line for two attempts so far: the member's refused call is not logged as an acceptance.
    EXPECT_EQ(stored_count("team_audit_log", "action", "invite_accepted"), 1u);
    // Used once: a second acceptance is refused.
    EXPECT_EQ(accept("outsider").status, 400);
    // An unknown token answers 404, while a known but used one answers 400.
    EXPECT_EQ(call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", "nada"}}, token("outsider")).status, 404);
}

// One change made through the table API and the one audit row it must leave behind.
struct AuditCase {
    std::string name;
    // A role name from SetUp. The expected actor_id and the expected label, the account's address,
    // are both derived from it.
    std::string actor;
    std::function<Reply(BackendPoliciesTest&, const std::string& category)> change;
    std::string action;
    // Held as JSON and not as a string so that a case can expect null, as leaving a team does.
    json target;
    // Most cases expect an empty object; the role change expects the new role here.
    json details = json::object();
};

// The cases that use the helpers capture them by value, because the lambdas run after this
// function has returned and references to its locals would dangle. Each case must make exactly one
// logged change.
std::vector<AuditCase> audit_cases() {
    using T = BackendPoliciesTest;
    const auto membership = [](T& t, const std::string& c, const std::string& who) {
        return "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id(who);
    };
    // Seeds the entry directly, which is not logged, so that the change under test leaves the only
    // row. The explicit get makes the helper return a string, which the callers join to a path;
    // otherwise it would return JSON.
    const auto entry = [](T& t, const std::string& c, const std::string& title) {
        return t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"title", title}, {"data_enc", "x"}})["id"]
            .get<std::string>();
    };
    return {
        {"a member's direct delete of its own membership", "member", [=](T& t, const std::string& c) {
             // Deleting one's own membership is logged as leaving, with no target, since actor and
             // subject are the same.
             return t.call("DELETE", membership(t, c, "member"), std::nullopt, t.token("member"));
         }, "member_left", nullptr},
        {"leaving through the function", "member", [](T& t, const std::string& c) {
             return t.call("POST", "/rest/v1/rpc/leave_team_category", json{{"p_category_id", c}}, t.token("member"));
         }, "member_left", nullptr},
        {"the owner's removal of the admin", "owner", [=](T& t, const std::string& c) {
             // The same kind of DELETE made by someone else is logged as a removal and names the
             // removed account's address.
             return t.call("DELETE", membership(t, c, "admin"), std::nullopt, t.token("owner"));
         }, "member_removed", "admin@example.com"},
        {"the owner's role change", "owner", [](T& t, const std::string& c) {
             // The role change is logged with the address of the member, not the actor's, and the
             // details carry the new role.
             return t.call("POST", "/rest/v1/rpc/set_team_member_role",
                           json{{"p_category_id", c}, {"p_member_id", t.id("member")}, {"p_role", "admin"}}, t.token("owner"));
         }, "member_role_changed", "member@example.com", {{"role", "admin"}}},
        {"an admin's entry insert", "admin", [](T& t, const std::string& c) {
             return t.call("POST", "/rest/v1/team_entries",
                           json{{"team_category_id", c}, {"created_by", t.id("admin")}, {"title", "alta"}, {"data_enc", "x"}}, t.token("admin"));
         }, "entry_created", "alta"},
        {"an admin's entry PATCH", "admin", [=](T& t, const std::string& c) {
             // The entry is seeded as "vieja" and the log must show "nueva": the label is the
             // title after the change.
             return t.call("PATCH", "/rest/v1/team_entries?id=eq." + entry(t, c, "vieja"), json{{"title", "nueva"}}, t.token("admin"));
         }, "entry_updated", "nueva"},
        {"an admin's entry delete", "admin", [=](T& t, const std::string& c) {
             // The entry is gone once the request is done, yet its title must still appear as the
             // label.
             return t.call("DELETE", "/rest/v1/team_entries?id=eq." + entry(t, c, "baja"), std::nullopt, t.token("admin"));
         }, "entry_deleted", "baja"},
        {"the owner's rename", "owner", [](T& t, const std::string& c) {
             return t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"name", "Nuevo"}}, t.token("owner"));
         }, "category_renamed", "Nuevo"},
        {"the owner's re-key", "owner", [](T& t, const std::string& c) {
             // The label is the team's name from make_team, as the name does not change here. The
             // expected details are empty, so the new key must not turn up in them.
             return t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"enc_key", "otra"}}, t.token("owner"));
         }, "team_rekeyed", "Equipo"},
        {"an admin's invitation", "admin", [](T& t, const std::string& c) {
             return t.call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                           json{{"team_category_id", c}, {"invitee_email", "x@example.com"}, {"token", "t-x"}, {"status", "pending"}},
                           t.token("admin"), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
         }, "member_invited", "x@example.com"},
        {"an admin's revocation", "admin", [](T& t, const std::string& c) {
             // The label has to be the address of an invitation that no longer exists after the
             // delete.
             const std::string i = t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "y@example.com"}, {"token", "t-y"}})["id"];
             return t.call("DELETE", "/rest/v1/team_invitations?id=eq." + i, std::nullopt, t.token("admin"));
         }, "invite_revoked", "y@example.com"},
    };
}

TEST_F(BackendPoliciesTest, EveryChangeLeavesItsAuditRowWithTheTrueActor) {
    // Display names are each account's own to set: naming oneself after the owner changes nothing.
    for (const char* who : {"admin", "member"}) {
        // If the log took its label from the display name, these two would appear as the owner,
        // and the comparison of actor_label below would fail.
        ASSERT_EQ(call("POST", "/rest/v1/user_profiles", json{{"id", id(who)}, {"display_name", "owner@example.com"}}, token(who)).status, 201);
    }
    for (const auto& c : audit_cases()) {
        const std::string category = make_team();
        const Reply changed = c.change(*this, category);
        EXPECT_LT(changed.status, 300) << c.name << ": " << changed.body;
        std::vector<json> rows;
        for (const auto& row : standins->table_rows("team_audit_log")) {
            // Keeps only this team's rows, so the count does not depend on what earlier cases left
            // in the log.
            if (row["team_category_id"] == category) rows.push_back(row);
        }
        // Must be an assertion that stops the test, because the checks below read element 0. It
        // also rules out a change being logged twice.
        ASSERT_EQ(rows.size(), 1u) << c.name << ": " << json(rows).dump();
        EXPECT_EQ(rows[0]["action"], c.action) << c.name;
        EXPECT_EQ(rows[0]["actor_id"], id(c.actor)) << c.name;
        EXPECT_EQ(rows[0]["actor_label"], c.actor + "@example.com") << c.name;
        EXPECT_EQ(rows[0]["target_label"], c.target) << c.name;
        EXPECT_EQ(rows[0]["details"], c.details) << c.name;
        call("DELETE", "/rest/v1/team_categories", std::nullopt, token("owner"));
    }
}

TEST_F(BackendPoliciesTest, ARenameThatAlsoReKeysLeavesBothRows) {
    const std::string category = make_team();
    // One request changes both columns, and each change must be logged by itself.
    ASSERT_EQ(call("PATCH", "/rest/v1/team_categories?id=eq." + category, json{{"name", "Nuevo"}, {"enc_key", "otra"}}, token("owner")).status,
              204);
    // A multiset compares the rows regardless of their order but still notices a duplicate.
    std::multiset<std::string> actions;
    for (const auto& row : standins->table_rows("team_audit_log")) {
        if (row["team_category_id"] == category) actions.insert(row["action"].get<std::string>() + " " + row["target_label"].get<std::string>());
    }
    // Both labels are the new name: the re-key line says "Nuevo" and not "Equipo", because the
    // rename belongs to the same update.
    EXPECT_EQ(actions, (std::multiset<std::string>{"category_renamed Nuevo", "team_rekeyed Nuevo"}));
}

TEST_F(BackendPoliciesTest, AnAuditTargetIsCapped) {
    const std::string category = make_team();
    // The long title does not make the insert fail; only the label in the log is cut, here from
    // 100000 characters to the first 200.
    const std::string title(100000, 't');
    ASSERT_EQ(call("POST", "/rest/v1/team_entries",
                   json{{"team_category_id", category}, {"created_by", id("admin")}, {"title", title}, {"data_enc", "x"}}, token("admin"))
                  .status, 201);
    const json rows = standins->table_rows("team_audit_log");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["target_label"], title.substr(0, 200));
}

TEST_F(BackendPoliciesTest, PlainMembersReadTheTrailWithoutInviteeAddresses) {
    const std::string category = make_team();
    // The owner sends these, and the token is derived from the address so that the two invitations
    // differ.
    const auto invite = [&](const std::string& address) {
        return call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                    json{{"team_category_id", category}, {"invitee_email", address}, {"token", "t-" + address}, {"status", "pending"}},
                    token("owner"), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
    };
    invite("invitada@example.com");
    // The answer is an array holding the stored row; its id is needed for the revocation.
    const std::string revoked = invite("revocada@example.com").json().back()["id"];
    call("DELETE", "/rest/v1/team_invitations?id=eq." + revoked, std::nullopt, token("owner"));
    call("PATCH", "/rest/v1/team_categories?id=eq." + category, json{{"name", "Nuevo"}}, token("owner"));
    const auto trail = [&](const std::string& who) {
        std::string actions;
        // Ordered by creation time because the lines are joined into one string and compared as a
        // whole. Each event comes from a request of its own.
        const json rows = call("GET", "/rest/v1/team_audit_log?team_category_id=eq." + category + "&select=*&order=created_at.asc",
                               std::nullopt, token(who)).json();
        // Using dump() keeps the quotes and would show a missing label as null, where reading it
        // as a string would throw.
        for (const auto& row : rows) actions += row["action"].get<std::string>() + " " + row["target_label"].dump() + ";";
        return actions;
    };
    const std::string managers =
        "member_invited \"invitada@example.com\";member_invited \"revocada@example.com\";invite_revoked \"revocada@example.com\";"
        "category_renamed \"Nuevo\";";
    EXPECT_EQ(trail("owner"), managers);
    EXPECT_EQ(trail("admin"), managers);
    // The three invitation lines are left out altogether, not shown with a blank address, while
    // the rename stays visible.
    EXPECT_EQ(trail("member"), "category_renamed \"Nuevo\";");
}

TEST_F(BackendPoliciesTest, AnEntrysOriginCannotBeChanged) {
    const std::string category = make_team();
    const json stored = seed("team_entries", {{"team_category_id", category}, {"created_by", id("owner")}, {"title", "e"}, {"data_enc", "x"}});
    // The creator alone, the creation time alone, and the creator together with a title, which the
    // owner could change by itself.
    for (const json& body : {json{{"created_by", id("admin")}}, json{{"created_at", "2020-01-01T00:00:00+00:00"}},
                             json{{"title", "cambiada"}, {"created_by", id("admin")}}}) {
        const Reply r = call("PATCH", "/rest/v1/team_entries?id=eq." + stored["id"].get<std::string>(), body, token("owner"));
        // The refusal is a 403 and not a 204, because the owner's update does match the row.
        EXPECT_EQ(r.status, 403) << body << r.body;
        const json now = standins->table_rows("team_entries")[0];
        EXPECT_EQ(now["created_by"], stored["created_by"]) << body;
        EXPECT_EQ(now["created_at"], stored["created_at"]) << body;
        // Matters for the third body: the permitted title must not be stored when the rest of the
        // update is refused.
        EXPECT_EQ(now["title"], "e") << body;
    }
}

// How an invitation to "outsider" came about, and what its acceptance answers.
struct AcceptanceCase {
    std::string name;
    // Sets up the invitation and whatever happens to it afterwards, then returns the token that
    // the outsider will present.
    std::function<std::string(BackendPoliciesTest&, const std::string& category)> prepare;  // the token to accept
    // A 200 also means that the outsider must be a member afterwards; with any other status it
    // must not be.
    int status;
};

std::vector<AcceptanceCase> acceptance_cases() {
    using T = BackendPoliciesTest;
    // Invites the outsider through the API as the admin and hands the token back, so a case can
    // return the result directly.
    const auto admin_invites = [](T& t, const std::string& c, const std::string& tok) {
        // The body names the owner as inviter: the backend takes the caller instead.
        const Reply r = t.call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                               json{{"team_category_id", c}, {"invitee_email", "outsider@example.com"}, {"token", tok}, {"status", "pending"},
                                    {"invited_by", t.id("owner")}},
                               t.token("admin"), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
        // The answer is 201 also when the upsert renews an invitation that already exists, as in
        // the case of renewal after expiry.
        EXPECT_EQ(r.status, 201) << r.body;
        EXPECT_EQ(r.json().back()["invited_by"], t.id("admin"));
        return tok;
    };
    const auto membership = [](T& t, const std::string& c, const std::string& who) {
        return "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id(who);
    };
    // Its creation date is the only unusual thing about this invitation, so age counted from
    // created_at is what makes it expire.
    const auto expired = [](T& t, const std::string& c) {
        t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "outsider@example.com"}, {"token", "viejo"},
                                    {"invited_by", t.id("admin")}, {"created_at", "2000-01-01T00:00:00+00:00"}});
    };
    return {
        {"a fresh invitation of a managing admin", [=](T& t, const std::string& c) { return admin_invites(t, c, "a"); }, 200},
        {"after the inviting admin was removed", [=](T& t, const std::string& c) {
             // Removing the admin takes its open invitations along: the token is answered with
             // 404, as if it had never existed.
             admin_invites(t, c, "b");
             EXPECT_EQ(t.call("DELETE", membership(t, c, "admin"), std::nullopt, t.token("owner")).status, 204);
             return std::string("b");
         }, 404},
        {"after the inviting admin left", [=](T& t, const std::string& c) {
             // Leaving of one's own accord has the same result as being removed.
             admin_invites(t, c, "c");
             EXPECT_EQ(t.call("DELETE", membership(t, c, "admin"), std::nullopt, t.token("admin")).status, 204);
             return std::string("c");
         }, 404},
        {"after the inviting admin became a plain member", [=](T& t, const std::string& c) {
             // After a demotion the answer is 403 and not 404: the invitation is still there, but
             // its inviter no longer manages the team.
             admin_invites(t, c, "d");
             t.call("POST", "/rest/v1/rpc/set_team_member_role", json{{"p_category_id", c}, {"p_member_id", t.id("admin")}, {"p_role", "member"}},
                    t.token("owner"));
             return std::string("d");
         }, 403},
        {"after its expiry", [=](T& t, const std::string& c) {
             expired(t, c);
             return std::string("viejo");
         }, 400},
        {"renewed after its expiry", [=](T& t, const std::string& c) {
             // The new invitation goes to the same address and team, so it merges into the expired
             // row, and that row must then count as fresh.
             expired(t, c);
             return admin_invites(t, c, "renovado");
         }, 200},
        {"a status set by a client", [](T& t, const std::string& c) {
             // Were the status open to clients, this PATCH would mark the invitation as used. The
             // 200 expected afterwards shows that it stayed pending.
             const std::string i = t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "outsider@example.com"},
                                                               {"token", "e"}, {"invited_by", t.id("owner")}})["id"];
             EXPECT_EQ(t.call("PATCH", "/rest/v1/team_invitations?id=eq." + i, json{{"status", "accepted"}}, t.token("owner")).status, 403);
             return std::string("e");
         }, 200},
    };
}

TEST_F(BackendPoliciesTest, AcceptanceNeedsAManagingInviterAndAFreshInvitation) {
    for (const auto& c : acceptance_cases()) {
        const std::string category = make_team();
        const std::string invitation = c.prepare(*this, category);
        const Reply accepted = call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", invitation}}, token("outsider"));
        EXPECT_EQ(accepted.status, c.status) << c.name << ": " << accepted.body;
        // Asked as the outsider itself: the function lists nothing to a non-member, so any row at
        // all means it has joined.
        const bool joined = call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", category}}, token("outsider")).json().size() > 0;
        EXPECT_EQ(joined, c.status == 200) << c.name;
        // Removes the team before the next case, which invites the same outsider again.
        call("DELETE", "/rest/v1/team_categories", std::nullopt, token("owner"));
    }
}

TEST_F(BackendPoliciesTest, AnUnconfirmedAddressCannotAccept) {
    const std::string category = make_team();
    // The final false leaves the account's address unconfirmed; nothing else stands in the way,
    // since the invitation is addressed to it and comes from the owner.
    standins->create_user("sin-confirmar@example.com", "secreto-largo-1", json::object(), false);
    seed("team_invitations", {{"team_category_id", category}, {"invitee_email", "sin-confirmar@example.com"}, {"token", "tok"},
                              {"invited_by", id("owner")}});
    httplib::Client client("127.0.0.1", standins->port());
    // This path takes just the invitation's token, without a signed-in account's token, unlike the
    // function used in the other tests.
    auto accepted = client.Post("/__test/team/accept", json{{"token", "tok"}}.dump(), "application/json");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 400);
    EXPECT_NE(accepted->body.find("Confirma tu dirección"), std::string::npos) << accepted->body;
    // Still the three members from make_team, so the refusal added nobody.
    EXPECT_EQ(stored_count("team_members", "team_category_id", category), 3u);
}

TEST_F(BackendPoliciesTest, AnAddressWhoseMembershipEndedCanBeInvitedAgainAndAccept) {
    // The membership ends once by the outsider leaving and once by the owner removing it; both
    // must free the address in the same way.
    for (const std::string ended_by : {"outsider", "owner"}) {
        const std::string category = make_team();
        const auto invite = [&](const std::string& tok) {
            return call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                        json{{"team_category_id", category}, {"invitee_email", "outsider@example.com"}, {"token", tok}, {"status", "pending"}},
                        token("owner"), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
        };
        const auto accept = [&](const std::string& tok) {
            return call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", tok}}, token("outsider"));
        };
        ASSERT_EQ(accept(invite("primera").json().back()["token"]).status, 200) << ended_by;
        // While a member, inviting the address again keeps its accepted invitation.
        EXPECT_EQ(invite("otra").json().back()["status"], "accepted") << ended_by;
        // The name in ended_by chooses whose token is used, while the deleted membership is the
        // outsider's in both rounds.
        ASSERT_EQ(call("DELETE", "/rest/v1/team_members?team_category_id=eq." + category + "&member_id=eq." + id("outsider"),
                       std::nullopt, token(ended_by)).status, 204);
        const Reply again = invite("segunda");
        ASSERT_EQ(again.status, 201) << again.body;
        // The row that was accepted before has to return to pending and take the new token;
        // keeping the old status would shut the address out for good.
        EXPECT_EQ(again.json().back()["status"], "pending") << ended_by;
        EXPECT_EQ(again.json().back()["token"], "segunda") << ended_by;
        const Reply accepted = accept("segunda");
        EXPECT_EQ(accepted.status, 200) << ended_by << ": " << accepted.body;
        // One row and not two: joining again must not leave a duplicate. This counts over every
        // team, so it also needs the first round's team to be gone.
        EXPECT_EQ(stored_count("team_members", "member_id", id("outsider")), 1u) << ended_by;
        call("DELETE", "/rest/v1/team_categories", std::nullopt, token("owner"));
    }
}

TEST_F(BackendPoliciesTest, TheSharePageOpensASendUntilItsViewsOrTimeRunOut) {
    // With two views allowed, the openings below go 200, 200 and then 404.
    const std::string limited = seed("password_sends", {{"creator_id", id("owner")}, {"data_enc", "x"}, {"max_views", 2}})["id"];
    // Sets no view limit of its own, so the past expires_at is the reason this send stays closed.
    const std::string expired = seed("password_sends", {{"creator_id", id("owner")}, {"data_enc", "x"},
                                                        {"expires_at", "2020-01-01T00:00:00+00:00"}})["id"];
    const auto open = [&](const std::string& send) {
        return call("POST", "/rest/v1/rpc/open_password_send", json{{"p_id", send}});  // the anonymous key
    };
    const Reply first = open(limited);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["data_enc"], "x");
    // The count in the answer already includes the opening that returned it.
    EXPECT_EQ(first.json()["view_count"], 1);
    EXPECT_EQ(open(limited).status, 200);
    EXPECT_EQ(open(limited).status, 404);
    EXPECT_EQ(open(expired).status, 404);
    // An unknown id gets the same status as a used-up or expired send, so the status does not tell
    // a visitor which of these it was.
    EXPECT_EQ(open("00000000-0000-4000-8000-000000000000").status, 404);
}

}  // namespace
}  // namespace tolvarium::standins::testing
