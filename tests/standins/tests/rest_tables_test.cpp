// The table API: each account's own rows, the query forms and the Prefer forms.

#include "standins_fixture.hpp"

#include <set>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

class TablesTest : public StandInsTest {
protected:
    json entry_for(const std::string& user, const std::string& title) const {
        return {{"user_id", user},        {"title_enc", title}, {"username_enc", "u"}, {"password_enc", "p"},
                {"url_enc", ""},          {"notes_enc", ""},    {"custom_fields_enc", "[]"}, {"tags_enc", "[]"},
                {"totp_secret_enc", ""},  {"entry_type", "password"}, {"category", "general"},
                {"client_updated_at", "2026-01-01T10:00:00+00:00"}, {"is_deleted", false}};
    }
    json insert_entry(const json& grant, const std::string& title) {
        const Reply r = call("POST", "/rest/v1/vault_entries", entry_for(id_of(grant), title), token_of(grant),
                             {{"Prefer", "return=representation"}});
        EXPECT_EQ(r.status, 201) << r.body;
        return r.json()[0];
    }
};

TEST_F(TablesTest, InsertAnswersTheStoredRowWithBackendChosenIdAndTime) {
    const json ana = sign_up_and_in("ana@example.com");
    const json row = insert_entry(ana, "t1");
    EXPECT_TRUE(row["id"].is_string());
    EXPECT_FALSE(row["id"].get<std::string>().empty());
    EXPECT_TRUE(row["created_at"].is_string());
    EXPECT_EQ(row["title_enc"], "t1");
    EXPECT_EQ(row["is_deleted"], false);
}

TEST_F(TablesTest, AnAccountNeitherSeesNorChangesAnotherAccountsRows) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    const json row = insert_entry(ana, "secreto");
    const std::string by_id = "/rest/v1/vault_entries?id=eq." + row["id"].get<std::string>();

    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=*", std::nullopt, token_of(luis)).json(), json::array());
    // Changes of rows the policy hides match nothing: accepted, and nothing happens.
    EXPECT_EQ(call("PATCH", by_id, json{{"title_enc", "robado"}}, token_of(luis)).status, 204);
    EXPECT_EQ(call("DELETE", by_id, std::nullopt, token_of(luis)).status, 204);
    const Reply forged = call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "falso"), token_of(luis));
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forged.json()["code"], "42501");
    EXPECT_TRUE(forged.json()["message"].is_string());
    EXPECT_TRUE(forged.json().contains("details"));

    const json mine = call("GET", "/rest/v1/vault_entries?select=*", std::nullopt, token_of(ana)).json();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["title_enc"], "secreto");
}

TEST_F(TablesTest, TheAnonymousKeyAloneReadsNothingAndWritesNothing) {
    const json ana = sign_up_and_in("ana@example.com");
    insert_entry(ana, "t1");
    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=*").json(), json::array());
    const Reply refused = call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "x"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.json()["code"], "42501");
}

TEST_F(TablesTest, FiltersSelectOrderAndLimit) {
    const json ana = sign_up_and_in("ana@example.com");
    for (const char* title : {"b", "a", "c"}) insert_entry(ana, title);
    const std::string a_id = call("GET", "/rest/v1/vault_entries?title_enc=eq.a&select=id", std::nullopt, token_of(ana)).json()[0]["id"];
    call("PATCH", "/rest/v1/vault_entries?id=eq." + a_id, json{{"is_deleted", true}}, token_of(ana));
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    for (const Case& c : std::vector<Case>{
             {"select=title_enc&order=title_enc.asc", {"a", "b", "c"}},
             {"select=title_enc&order=title_enc.desc&limit=2", {"c", "b"}},
             {"select=title_enc&order=title_enc.asc&offset=1&limit=1", {"b"}},
             {"select=title_enc&is_deleted=eq.false&order=title_enc.asc", {"b", "c"}},
             {"select=title_enc&title_enc=in.(a,c)&order=title_enc.asc", {"a", "c"}},
             {"select=title_enc&title_enc=not.eq.b&order=title_enc.asc", {"a", "c"}},
             {"select=title_enc&title_enc=gt.a&order=title_enc.asc", {"b", "c"}},
             {"select=title_enc&order=created_at.desc", {"c", "a", "b"}},
             {"select=title_enc&title_enc=ilike.B", {"b"}},
             {"select=title_enc&title_enc=like.B", {}},
             {"select=title_enc&title_enc=like.*&order=title_enc.asc", {"a", "b", "c"}},
             {"select=title_enc&category=not.is.null&order=title_enc.asc", {"a", "b", "c"}},
             {"select=title_enc&totp_secret_enc=is.null", {}},
         }) {
        const Reply r = call("GET", "/rest/v1/vault_entries?" + c.query, std::nullopt, token_of(ana));
        ASSERT_EQ(r.status, 200) << c.query << r.body;
        std::vector<std::string> got;
        for (const auto& row : r.json()) {
            EXPECT_EQ(row.size(), 1u) << c.query;  // only the selected column
            got.push_back(row["title_enc"].get<std::string>());
        }
        EXPECT_EQ(got, c.titles) << c.query;
    }
}

TEST_F(TablesTest, MalformedQueriesAreRefusedLikeTheTableApi) {
    const json ana = sign_up_and_in("ana@example.com");
    struct Case {
        std::string path;
        int status;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{{"/rest/v1/no_such_table?select=*", 404, "PGRST205"},
                                           {"/rest/v1/vault_entries?select=nope", 400, "42703"},
                                           {"/rest/v1/vault_entries?nope=eq.1", 400, "42703"},
                                           {"/rest/v1/vault_entries?title_enc=bogus.1", 400, "PGRST100"},
                                           {"/rest/v1/vault_entries?limit=many", 400, "PGRST100"}}) {
        const Reply r = call("GET", c.path, std::nullopt, token_of(ana));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.json()["code"], c.code) << c.path;
        EXPECT_TRUE(r.json()["message"].is_string()) << c.path;
    }
    const Reply bad_column = call("POST", "/rest/v1/vault_entries", json{{"user_id", id_of(ana)}, {"nope", 1}}, token_of(ana));
    EXPECT_EQ(bad_column.status, 400);
    EXPECT_EQ(bad_column.json()["code"], "PGRST204");
    const Reply missing = call("POST", "/rest/v1/vault_entries", json{{"user_id", id_of(ana)}}, token_of(ana));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.json()["code"], "23502");
    // An empty object is a row of defaults, which the table refuses too (not a silent success).
    const Reply empty = call("POST", "/rest/v1/vault_entries", json::object(), token_of(ana));
    EXPECT_GE(empty.status, 400) << empty.body;
    EXPECT_EQ(standins->table_rows("vault_entries"), json::array());
}

TEST_F(TablesTest, PreferDecidesWhatAChangeAnswers) {
    const json ana = sign_up_and_in("ana@example.com");
    const Reply minimal = call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "m"), token_of(ana), {{"Prefer", "return=minimal"}});
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.empty());
    const Reply plain = call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "n"), token_of(ana));
    EXPECT_EQ(plain.status, 201);
    EXPECT_TRUE(plain.body.empty());

    const std::string id = call("GET", "/rest/v1/vault_entries?title_enc=eq.m&select=id", std::nullopt, token_of(ana)).json()[0]["id"];
    const Reply patched = call("PATCH", "/rest/v1/vault_entries?id=eq." + id, json{{"title_enc", "m2"}}, token_of(ana),
                               {{"Prefer", "return=representation"}});
    EXPECT_EQ(patched.status, 200);
    ASSERT_EQ(patched.json().size(), 1u);
    EXPECT_EQ(patched.json()[0]["title_enc"], "m2");
    EXPECT_EQ(patched.json()[0]["username_enc"], "u");

    const Reply nothing = call("PATCH", "/rest/v1/vault_entries?id=eq.00000000-0000-4000-8000-000000000000",
                               json{{"title_enc", "x"}}, token_of(ana));
    EXPECT_EQ(nothing.status, 204);
    const Reply deleted = call("DELETE", "/rest/v1/vault_entries?id=eq." + id, std::nullopt, token_of(ana), {{"Prefer", "return=representation"}});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.json()[0]["id"], id);

    const Reply counted = call("GET", "/rest/v1/vault_entries?select=id", std::nullopt, token_of(ana), {{"Prefer", "count=exact"}});
    EXPECT_EQ(counted.header("Content-Range"), "0-0/1");
}

// An array body inserts its rows in one statement: all of them, each answered under
// return=representation, or none when one is refused or the objects name different columns.
TEST_F(TablesTest, AnArrayInsertsAllItsRowsOrNone) {
    const json ana = sign_up_and_in("ana@example.com");
    const Reply both = call("POST", "/rest/v1/vault_entries", json::array({entry_for(id_of(ana), "a"), entry_for(id_of(ana), "b")}),
                            token_of(ana), {{"Prefer", "return=representation"}});
    EXPECT_EQ(both.status, 201) << both.body;
    ASSERT_EQ(both.json().size(), 2u);
    EXPECT_EQ(both.json()[0]["title_enc"], "a");
    EXPECT_EQ(both.json()[1]["title_enc"], "b");
    EXPECT_TRUE(both.json()[1]["id"].is_string());

    json fresh = entry_for(id_of(ana), "d");
    fresh["id"] = "00000000-0000-4000-8000-0000000000aa";
    json duplicate = entry_for(id_of(ana), "c");
    duplicate["id"] = both.json()[0]["id"];
    json fewer = entry_for(id_of(ana), "e");
    fewer.erase("notes_enc");
    struct Case {
        const char* what;
        json body;
        int status;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{
             {"a row whose id exists", json::array({fresh, duplicate}), 409, "23505"},
             {"objects naming different columns", json::array({entry_for(id_of(ana), "f"), fewer}), 400, "PGRST102"},
         }) {
        const Reply r = call("POST", "/rest/v1/vault_entries", c.body, token_of(ana), {{"Prefer", "return=representation"}});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.json()["code"], c.code) << c.what;
    }
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 2u) << "a refused array leaves no row behind";
}

TEST_F(TablesTest, MergeDuplicatesUpsertsOnThePrimaryKeyKeepingUnsentColumns) {
    const json ana = sign_up_and_in("ana@example.com");
    const httplib::Headers upsert = {{"Prefer", "return=minimal,resolution=merge-duplicates"}};
    EXPECT_EQ(call("POST", "/rest/v1/user_profiles", json{{"id", id_of(ana)}, {"enc_salt", "s1"}, {"display_name", "Ana"}},
                   token_of(ana), upsert).status, 201);
    EXPECT_EQ(call("PATCH", "/rest/v1/user_profiles?id=eq." + id_of(ana), json{{"avatar_url", "http://x/a.png"}}, token_of(ana)).status, 204);
    EXPECT_EQ(call("POST", "/rest/v1/user_profiles", json{{"id", id_of(ana)}, {"display_name", "Ana B"}}, token_of(ana), upsert).status, 201);

    const json rows = standins->table_rows("user_profiles");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["display_name"], "Ana B");
    EXPECT_EQ(rows[0]["enc_salt"], "s1");
    EXPECT_EQ(rows[0]["avatar_url"], "http://x/a.png");

    const Reply duplicate = call("POST", "/rest/v1/user_profiles", json{{"id", id_of(ana)}}, token_of(ana));
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json()["code"], "23505");
}

TEST_F(TablesTest, AProfileOfAnotherAccountCannotBeUpsertedOver) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    const httplib::Headers upsert = {{"Prefer", "return=minimal,resolution=merge-duplicates"}};
    call("POST", "/rest/v1/user_profiles", json{{"id", id_of(ana)}, {"enc_salt", "s1"}}, token_of(ana), upsert);
    const Reply hijack = call("POST", "/rest/v1/user_profiles", json{{"id", id_of(ana)}, {"enc_salt", "mio"}}, token_of(luis), upsert);
    EXPECT_EQ(hijack.status, 403);
    EXPECT_EQ(standins->table_rows("user_profiles")[0]["enc_salt"], "s1");
}

TEST_F(TablesTest, OnConflictMustNameAUniqueKey) {
    const json ana = sign_up_and_in("ana@example.com");
    const Reply r = call("POST", "/rest/v1/user_profiles?on_conflict=display_name", json{{"id", id_of(ana)}}, token_of(ana),
                         {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["code"], "42P10");
}

TEST_F(TablesTest, AnOpaqueTokenReachesItsAccountsRowsToo) {
    ASSERT_EQ(standins->configure({{"token_format", "opaque"}}), "");
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_EQ(token_of(ana).find('.'), std::string::npos);  // not a JWT
    insert_entry(ana, "opaca");
    const json mine = call("GET", "/rest/v1/vault_entries?select=title_enc", std::nullopt, token_of(ana)).json();
    EXPECT_EQ(mine, json::array({{{"title_enc", "opaca"}}}));
}

TEST_F(TablesTest, AListingAnswersAtMostTheRowCapUnlessPaged) {
    const json ana = sign_up_and_in("ana@example.com");
    json rows = json::array();
    for (int i = 0; i < 1500; ++i) rows.push_back(entry_for(id_of(ana), "t" + std::to_string(i)));
    ASSERT_EQ(call("POST", "/rest/v1/vault_entries", rows, token_of(ana)).status, 201);
    struct Case {
        std::string query;
        httplib::Headers headers;
        int status;
        std::size_t rows;
        std::string content_range;
    };
    for (const Case& c : std::vector<Case>{
             {"select=id", {}, 200, 1000, "0-999/*"},
             {"select=id", {{"Prefer", "count=exact"}}, 206, 1000, "0-999/1500"},
             {"select=id&limit=10", {}, 200, 10, "0-9/*"},
             {"select=id&limit=5000", {}, 200, 1000, "0-999/*"},
             {"select=id&offset=1000", {}, 200, 500, "1000-1499/*"},
             {"select=id&offset=1000", {{"Prefer", "count=exact"}}, 206, 500, "1000-1499/1500"},
             {"select=id&limit=100", {{"Prefer", "count=exact"}}, 206, 100, "0-99/1500"},
             {"select=id&limit=2000", {{"Prefer", "count=exact"}}, 206, 1000, "0-999/1500"},
             {"select=id&offset=2000", {}, 200, 0, "*/*"},
         }) {
        const Reply r = call("GET", "/rest/v1/vault_entries?" + c.query, std::nullopt, token_of(ana), c.headers);
        EXPECT_EQ(r.status, c.status) << c.query;
        EXPECT_EQ(r.json().size(), c.rows) << c.query;
        EXPECT_EQ(r.header("Content-Range"), c.content_range) << c.query;
    }
    // Paging in the cap's steps reaches every row once.
    std::set<std::string> seen;
    for (int first = 0; first < 1500; first += 1000) {
        for (const auto& row : call("GET", "/rest/v1/vault_entries?select=id&order=created_at.asc,id.asc&offset=" + std::to_string(first),
                                    std::nullopt, token_of(ana)).json()) {
            seen.insert(row["id"].get<std::string>());
        }
    }
    EXPECT_EQ(seen.size(), 1500u);
    // The cap is a setting.
    ASSERT_EQ(standins->configure({{"max_rows", 2000}}), "");
    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=id", std::nullopt, token_of(ana)).json().size(), 1500u);
}

}  // namespace
}  // namespace tolvarium::standins::testing
