#pragma once
// An unlocked vault on a fresh file, with shortcuts for writing entries and raw SQL.

#include <gtest/gtest.h>

#include <string>

#include "helpers/vault_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

class StoreTest : public VaultTest {
protected:
    StoreTest() { vault.install_key(test_key()); }

    // A login with the given title; other fields as given in `input` when passed.
    std::int64_t add(EntryInput input) {
        auto id = vault.add_entry(input);
        EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().text());
        return id.value_or(-1);
    }
    std::int64_t add_titled(const std::string& title, const std::string& category = "General") {
        EntryInput input;
        input.title = title;
        input.category = category;
        return add(input);
    }

    void sql(const std::string& statement) {
        auto r = vault.connection().execute_batch(statement);
        ASSERT_TRUE(r.has_value()) << statement << ": " << (r ? "" : r.error().message);
    }

    // A column of one row, as stored.
    std::string stored(std::int64_t id, const std::string& column) {
        auto stmt = vault.connection().prepare("SELECT " + column + " FROM entries WHERE id=?1");
        EXPECT_TRUE(stmt.has_value());
        (void)stmt->bind(1, id);
        auto row = stmt->step();
        EXPECT_TRUE(row.has_value() && *row);
        return stmt->column_text(0).value_or("<not text>");
    }

    std::int64_t count(const std::string& query) {
        auto stmt = vault.connection().prepare(query);
        EXPECT_TRUE(stmt.has_value());
        auto row = stmt->step();
        EXPECT_TRUE(row.has_value() && *row);
        return stmt->column_int64(0).value_or(-1);
    }

    std::string seal(const std::string& plain, const SecretKey& key) { return encrypt_field(plain, key).value(); }
    std::string open(const std::string& sealed, const SecretKey& key) {
        auto plain = decrypt_field(sealed, key);
        return plain ? *plain : "<does not decrypt: " + plain.error() + ">";
    }
};

// Makes statements on `conn` fail while stepping ("interrupted") once `budget` virtual-machine
// steps have run; with `only_sql`, only the steps of statements whose text starts with it count
// and fail. Released at the end of the scope.
class StepFailure {
public:
    StepFailure(Connection& conn, int budget, std::string only_sql = "")
        : conn_(conn), budget_(budget), only_sql_(std::move(only_sql)), armed_(only_sql_.empty()) {
        sqlite3_progress_handler(conn_.handle(), 1, &StepFailure::tick, this);
        if (!only_sql_.empty()) sqlite3_trace_v2(conn_.handle(), SQLITE_TRACE_STMT, &StepFailure::started, this);
    }
    ~StepFailure() {
        sqlite3_progress_handler(conn_.handle(), 0, nullptr, nullptr);
        sqlite3_trace_v2(conn_.handle(), 0, nullptr, nullptr);
    }
    StepFailure(const StepFailure&) = delete;
    StepFailure& operator=(const StepFailure&) = delete;

private:
    static int tick(void* self) {
        auto* me = static_cast<StepFailure*>(self);
        if (!me->armed_) return 0;
        return --me->budget_ < 0 ? 1 : 0;
    }
    static int started(unsigned, void* self, void* stmt, void*) {
        auto* me = static_cast<StepFailure*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        me->armed_ = sql != nullptr && std::string_view(sql).starts_with(me->only_sql_);
        return 0;
    }
    Connection& conn_;
    int budget_;
    std::string only_sql_;
    bool armed_;
};

}  // namespace tolvarium::testing
