#pragma once
// Shared pieces of the master-key tests: a vault whose key material comes from a known password,
// entries and history under that key, and a snapshot of every stored row.

#include <array>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "support/base64.hpp"
#include "vault/vault_key.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {

inline constexpr std::array<std::uint8_t, 16> kFixedSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Every row of entries, password_history and settings, as text, in rowid order.
inline std::string snapshot(Connection& conn) {
    std::string out;
    for (const char* table : {"entries", "password_history", "settings"}) {
        auto stmt = conn.prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
        if (!stmt) return "<cannot read " + std::string(table) + ">";
        out += table;
        out += ":\n";
        for (;;) {
            auto row = stmt->step();
            if (!row || !*row) break;
            for (int i = 0; i < stmt->column_count(); ++i) {
                if (stmt->column_type(i) == SQLITE_NULL) {
                    out += "NULL";
                } else if (auto t = stmt->column_text(i)) {
                    out += *t;
                } else if (auto n = stmt->column_int64(i)) {
                    out += std::to_string(*n);
                } else {
                    out += "<other>";
                }
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

class KeyTest : public StoreTest {
protected:
    // Makes the vault a local one whose master password is `password` (one derivation) and
    // unlocks it with that key.
    SecretKey make_local_vault(const std::string& password) {
        SecretKey key = derive_key_from_salt(password, kFixedSalt);
        EXPECT_TRUE(vault.set_setting("salt", base64_encode(kFixedSalt)));
        EXPECT_TRUE(vault.set_setting("verifier", encrypt_field(kVerifierPlaintext, key).value()));
        vault.install_key(key);
        return key;
    }

    // A login with every secret field filled, one trashed note, and history rows.
    void fill(std::size_t logins = 3) {
        for (std::size_t i = 0; i < logins; ++i) {
            const auto n = std::to_string(i);
            EntryInput input{"title " + n, "user " + n, "pass " + n, "https://" + n + ".example", "notes " + n,
                             "General", "password", "JBSWY3DP" + n, R"([{"key":"k","value":")" + n + "\"}]",
                             "tag" + n};
            const auto id = add(input);
            // "pass n" in the history too, sealed as the entry stores it.
            const auto stored_password = statements::select_password_enc(vault.connection(), id);
            EXPECT_TRUE(stored_password && statements::add_password_history(vault.connection(), id, *stored_password));
        }
        EntryInput note{"trashed", "", "note text", "", "", "General", "note", "", "[]", ""};
        EXPECT_TRUE(statements::soft_delete_entry(vault.connection(), add(note)));
    }

    // Every non-empty secret field of every entry and history row opens under `key`.
    void expect_all_readable(const SecretKey& key, const char* where) {
        const char* columns[] = {"title", "username", "password_enc", "url", "notes", "custom_fields", "tags",
                                 "totp_secret"};
        for (const char* column : columns) {
            auto stmt = vault.connection().prepare(std::string("SELECT ") + column + " FROM entries");
            ASSERT_TRUE(stmt.has_value());
            for (;;) {
                auto row = stmt->step();
                ASSERT_TRUE(row.has_value());
                if (!*row) break;
                const auto text = stmt->column_text(0).value_or("");
                if (text.empty()) continue;
                EXPECT_TRUE(decrypt_field(text, key).has_value()) << where << ": " << column << " " << text;
            }
        }
        auto history = vault.connection().prepare("SELECT password_enc FROM password_history");
        ASSERT_TRUE(history.has_value());
        for (;;) {
            auto row = history->step();
            ASSERT_TRUE(row.has_value());
            if (!*row) break;
            EXPECT_TRUE(decrypt_field(history->column_text(0).value_or(""), key).has_value()) << where << ": history";
        }
    }
};

}  // namespace tolvarium::testing
