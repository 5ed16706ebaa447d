#include <gtest/gtest.h>

#include "bound_app_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

json login(const std::string& title, const std::string& password, const std::string& url = "") {
    return {{"title", title}, {"username", "ana"}, {"password", password}, {"url", url},
            {"notes", "nota"}, {"category", "Trabajo"}};
}

class EntryBindingsTest : public BoundAppTest {
protected:
    std::int64_t add(const json& entry) {
        Reply reply = call("add_entry", {{"entry", entry}});
        EXPECT_TRUE(reply.ok) << reply.error();
        return reply.ok ? reply.value.get<std::int64_t>() : -1;
    }
    std::vector<std::int64_t> ids_of(const json& entries) {
        std::vector<std::int64_t> ids;
        for (const json& entry : entries) ids.push_back(entry["id"].get<std::int64_t>());
        return ids;
    }
};

TEST_F(EntryBindingsTest, ContentAddListUpdateAndHistoryByName) {
    unlock_with_test_key();
    json first = login("Correo", "clave-1", "https://mail.example");
    first["tags"] = "trabajo, diario";
    const std::int64_t id = add(first);

    Reply listed = call("get_entries");
    ASSERT_TRUE(listed.ok) << listed.error();
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["id"], json(id));
    EXPECT_EQ(listed.value[0]["title"], "Correo");
    EXPECT_EQ(listed.value[0]["entry_type"], "password");
    EXPECT_NE(listed.value[0]["password_enc"], "clave-1");
    EXPECT_FALSE(listed.value[0].contains("totp_secret"));

    struct Filter {
        json args;
        std::size_t found;
    };
    const Filter filters[] = {
        {{{"category", nullptr}, {"search", nullptr}}, 1}, {{{"category", "Trabajo"}, {"search", "corr"}}, 1},
        {{{"search", "DIARIO"}}, 1},                       {{{"category", "Casa"}}, 0},
        {{{"search", "zzz"}}, 0},
    };
    for (const Filter& f : filters) EXPECT_EQ(call("get_entries", f.args).value.size(), f.found) << f.args;
    // The page's form: the same list as columns, the same filters applied; false or absent: objects.
    Reply columns = call("get_entries", {{"search", "diario"}, {"columns", true}});
    ASSERT_TRUE(columns.ok) << columns.error();
    EXPECT_EQ(columns.value["columns"]["id"], json::array({id}));
    EXPECT_EQ(columns.value["columns"]["title"], json::array({"Correo"}));
    EXPECT_EQ(call("get_entries", {{"search", "zzz"}, {"columns", true}}).value["columns"]["id"], json::array());
    EXPECT_EQ(call("get_entries", {{"columns", false}}).value, listed.value);
    EXPECT_FALSE(call("get_entries", {{"columns", "yes"}}).ok);

    EXPECT_EQ(call("get_password", {{"id", id}}).value, json("clave-1"));
    EXPECT_EQ(call("update_entry", {{"id", id}, {"entry", login("Correo", "clave-2")}}).value, json(nullptr));
    EXPECT_EQ(call("get_password", {{"id", id}}).value, json("clave-2"));

    Reply history = call("get_password_history", {{"id", id}});
    ASSERT_EQ(history.value.size(), 1u);
    EXPECT_EQ(history.value[0]["entry_id"], json(id));
    const std::int64_t history_id = history.value[0]["id"].get<std::int64_t>();
    EXPECT_EQ(call("get_history_password", {{"historyId", history_id}, {"entryId", id}}).value, json("clave-1"));
    EXPECT_EQ(call("get_history_password", {{"historyId", history_id}, {"entryId", id + 1}}).error(),
              "Error de base de datos: Query returned no rows");
    EXPECT_EQ(call("get_password", {{"id", id + 100}}).error(), "Error de base de datos: Query returned no rows");
}

TEST_F(EntryBindingsTest, OrganisingByName) {
    unlock_with_test_key();
    json tagged = login("Correo", "clave-1", "https://mail.example");
    tagged["tags"] = "b, a";
    const std::int64_t mail = add(tagged);
    const std::int64_t twin = add(login("Correo 2", "clave-2", "https://mail.example"));
    const std::int64_t bank = add(login("Banco", "clave-3", "https://bank.example"));

    EXPECT_EQ(call("toggle_favorite", {{"id", mail}}).value, json(nullptr));
    EXPECT_EQ(call("mark_entry_used", {{"id", bank}}).value, json(nullptr));
    Reply recent = call("get_recent_entries");
    EXPECT_EQ(ids_of(recent.value), std::vector<std::int64_t>{bank});
    for (const json& entry : call("get_entries").value) {
        EXPECT_EQ(entry["is_favorite"], json(entry["id"] == json(mail))) << entry["title"];
    }

    EXPECT_EQ(call("get_all_tags").value, json({"a", "b"}));
    EXPECT_EQ(call("move_entry_category", {{"id", bank}, {"category", "Finanzas"}}).value, json(nullptr));
    EXPECT_EQ(call("get_categories").value, json({"Finanzas", "Trabajo"}));
    EXPECT_EQ(call("rename_category", {{"oldName", "Trabajo"}, {"newName", "Oficina"}}).value, json(2));
    EXPECT_EQ(call("delete_category", {{"name", "Finanzas"}}).value, json(1));
    EXPECT_EQ(call("get_categories").value, json({"General", "Oficina"}));

    EXPECT_EQ(ids_of(call("find_entries_by_url", {{"url", "https://bank.example"}}).value),
              std::vector<std::int64_t>{bank});
    Reply duplicates = call("find_duplicates_by_url");
    ASSERT_EQ(duplicates.value.size(), 1u);
    EXPECT_EQ(ids_of(duplicates.value[0]), (std::vector<std::int64_t>{mail, twin}));
}

TEST_F(EntryBindingsTest, TrashByName) {
    unlock_with_test_key();
    const std::int64_t kept = add(login("Correo", "clave-1"));
    const std::int64_t purged = add(login("Foro", "clave-2"));
    const std::int64_t emptied = add(login("Tienda", "clave-3"));

    for (std::int64_t id : {kept, purged, emptied}) EXPECT_EQ(call("delete_entry", {{"id", id}}).value, json(nullptr));
    EXPECT_EQ(call("get_entries").value, json::array());
    EXPECT_EQ(call("get_trash").value.size(), 3u);

    EXPECT_EQ(call("restore_entry", {{"id", kept}}).value, json(nullptr));
    EXPECT_EQ(call("purge_entry", {{"id", purged}}).value, json(nullptr));
    EXPECT_EQ(ids_of(call("get_trash").value), std::vector<std::int64_t>{emptied});
    EXPECT_EQ(call("empty_trash").value, json(1));
    EXPECT_EQ(call("get_trash").value, json::array());
    EXPECT_EQ(ids_of(call("get_entries").value), std::vector<std::int64_t>{kept});
}

TEST_F(EntryBindingsTest, TotpCodeAndHealthReportByName) {
    unlock_with_test_key();
    json with_totp = login("Correo", "Un4-clave-muy-l4rga!");
    with_totp["totp_secret"] = "JBSWY3DPEHPK3PXP";
    const std::int64_t totp = add(with_totp);
    const std::int64_t weak = add(login("Foro", "abc"));
    const std::int64_t reused_a = add(login("Banco", "Otra-clave-reus4da!"));
    const std::int64_t reused_b = add(login("Tienda", "Otra-clave-reus4da!"));

    Reply code = call("get_totp_code", {{"id", totp}});
    ASSERT_TRUE(code.ok) << code.error();
    const std::string digits = code.value["code"].get<std::string>();
    EXPECT_EQ(digits.size(), 6u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    const auto remaining = code.value["seconds_remaining"].get<int>();
    EXPECT_TRUE(remaining >= 1 && remaining <= 30) << remaining;
    EXPECT_EQ(call("get_totp_code", {{"id", weak}}).error(), "Esta entrada no tiene TOTP configurado");

    for (const json& args : {json::object(), json{{"maxAgeDays", nullptr}}, json{{"maxAgeDays", 30}}}) {
        Reply health = call("vault_health", args);
        ASSERT_TRUE(health.ok) << health.error();
        EXPECT_EQ(health.value["total"], json(4));
        EXPECT_EQ(health.value["weak_ids"], json({weak}));
        EXPECT_EQ(health.value["old_ids"], json::array());
        EXPECT_EQ(health.value["reused_groups"], json::array({json::array({reused_a, reused_b})}));
    }
}

// Every entry command answers the locked text on a locked vault and changes nothing.
TEST_F(EntryBindingsTest, LockedVaultAnswersTheLockedTextForEveryEntryRow) {
    unlock_with_test_key();
    const std::int64_t id = add(login("Correo", "clave-1", "https://mail.example"));
    {
        auto vault = shared->lock();
        vault->clear_key();
    }
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {
        {"get_entries", json::object()},
        {"add_entry", {{"entry", login("Nueva", "x")}}},
        {"update_entry", {{"id", id}, {"entry", login("Otra", "y")}}},
        {"delete_entry", {{"id", id}}},
        {"get_password", {{"id", id}}},
        {"get_totp_code", {{"id", id}}},
        {"toggle_favorite", {{"id", id}}},
        {"mark_entry_used", {{"id", id}}},
        {"move_entry_category", {{"id", id}, {"category", "Casa"}}},
        {"get_recent_entries", json::object()},
        {"get_categories", json::object()},
        {"rename_category", {{"oldName", "Trabajo"}, {"newName", "Casa"}}},
        {"delete_category", {{"name", "Trabajo"}}},
        {"get_all_tags", json::object()},
        {"get_trash", json::object()},
        {"restore_entry", {{"id", id}}},
        {"purge_entry", {{"id", id}}},
        {"empty_trash", json::object()},
        {"get_password_history", {{"id", id}}},
        {"get_history_password", {{"historyId", 1}, {"entryId", id}}},
        {"vault_health", json::object()},
        {"find_entries_by_url", {{"url", "https://mail.example"}}},
        {"find_duplicates_by_url", json::object()},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args).error(), "El vault está bloqueado") << c.command;
    EXPECT_EQ(call("find_entries_by_url", {{"url", ""}}).value, json::array());

    unlock_with_test_key();
    Reply after = call("get_entries");
    ASSERT_EQ(after.value.size(), 1u);
    EXPECT_EQ(after.value[0]["title"], "Correo");
    EXPECT_EQ(after.value[0]["category"], "Trabajo");
    EXPECT_EQ(after.value[0]["is_favorite"], json(false));
    EXPECT_EQ(call("get_password", {{"id", id}}).value, json("clave-1"));
}

}  // namespace
}  // namespace tolvarium::testing
