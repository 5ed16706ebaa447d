#include "vault/health_report.hpp"

#include <gtest/gtest.h>

#include "vault/store_fixture.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono_literals;
using testing::StoreTest;
using testing::test_key;
using Ids = std::vector<std::int64_t>;

// 2026-03-01T00:00:00Z
const SystemTime kNow = SystemTime(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1).time_since_epoch());

struct Aged {
    const char* why;
    std::string updated_at;
    std::int64_t max_age_days;
    bool old;
};

TEST(HealthAge, WholeDaysAgainstTheMaximum) {
    const Aged cases[] = {
        {"90 days 23 hours at 90", format_rfc3339_utc(kNow - 90 * 24h - 23h), 90, false},
        {"91 days at 90", format_rfc3339_utc(kNow - 91 * 24h), 90, true},
        {"exactly 90 days at 90", format_rfc3339_utc(kNow - 90 * 24h), 90, false},
        {"25 hours at 0", format_rfc3339_utc(kNow - 25h), 0, true},
        {"1 hour at 0", format_rfc3339_utc(kNow - 1h), 0, false},
        {"1 hour at -1: every past time is old", format_rfc3339_utc(kNow - 1h), -1, true},
        {"one day ahead at 0", format_rfc3339_utc(kNow + 24h), 0, false},
        {"one day ahead at -1: age -1 is not above -1", format_rfc3339_utc(kNow + 24h), -1, false},
        {"ten days ahead at -5", format_rfc3339_utc(kNow + 240h), -5, false},
        {"offset honoured: 90 days in UTC at 89", "2025-12-01T05:00:00+05:00", 89, true},
        {"offset honoured: 90 days in UTC at 90", "2025-12-01T05:00:00+05:00", 90, false},
        {"negative offset", "2025-11-30T19:00:00-05:00", 89, true},
        {"Z and lower-case t", "2025-12-01t00:00:00Z", 89, true},
        {"blank between date and time", "2025-12-01 00:00:00+00:00", 89, true},
        {"SQLite's text has no offset: never old", "2000-01-01 00:00:00", 0, false},
        {"not a time at all", "ayer", -100, false},
    };
    for (const Aged& c : cases) {
        const AuditedLogin login{7, c.updated_at, std::nullopt};
        const HealthReport report = audit_logins({&login, 1}, c.max_age_days, kNow);
        EXPECT_EQ(report.old_ids, c.old ? Ids{7} : Ids{}) << c.why << ": " << c.updated_at;
        EXPECT_EQ(report.total, 1u);
    }
}

TEST(HealthAudit, WeakBelowFortyAndReuseByExactText) {
    const std::string now_text = format_rfc3339_utc(kNow);
    const std::vector<AuditedLogin> logins = {
        {1, now_text, "Compartida-2024!"},
        {2, now_text, "abcdefghijklmnop"},  // 50: not weak
        {3, now_text, "abcdefghijklmno"},   // 25+10 = 35: weak
        {4, now_text, "Compartida-2024!"},
        {5, now_text, std::nullopt},  // empty or undecryptable: neither weak nor reused
        {6, now_text, std::nullopt},
        {7, now_text, "compartida-2024!"},  // differs in case only: its own password
        {8, now_text, "Compartida-2024!"},
        {9, now_text, "abcdefghijklmno"},
    };
    const HealthReport report = audit_logins(logins, 90, kNow);
    EXPECT_EQ(report.total, 9u);
    EXPECT_EQ(report.weak_ids, (Ids{3, 9}));
    EXPECT_EQ(report.old_ids, Ids{});
    EXPECT_EQ(report.reused_groups, (std::vector<Ids>{{1, 4, 8}, {3, 9}}));
}

TEST(HealthAudit, FortyIsNotWeak) {
    // Scores move in steps of five, so 35 is the highest weak score.
    const std::string t = format_rfc3339_utc(kNow);
    const std::vector<AuditedLogin> logins = {{1, t, "abcdefghabcdefgh"},  // 40 + 10 - 10 = 40
                                              {2, t, "abcdefghijklmno"}};  // 25 + 10 = 35
    EXPECT_EQ(audit_logins(logins, 90, kNow).weak_ids, Ids{2});
}

TEST(HealthAudit, JsonKeysInOrder) {
    const HealthReport report{3, {1}, {2, 3}, {{1, 3}}};
    EXPECT_EQ(to_json(report).dump(),
              R"({"total":3,"weak_ids":[1],"old_ids":[2,3],"reused_groups":[[1,3]]})");
}

class HealthReportTest : public StoreTest {
  protected:
    std::int64_t add_login(const std::string& title, const std::string& password,
                           const std::string& type = "password") {
        EntryInput input;
        input.title = title;
        input.category = "General";
        input.password = password;
        input.entry_type = type;
        return add(input);
    }
    HealthReport report(std::int64_t max_age_days = 90) {
        auto got = vault.health_report(max_age_days);
        EXPECT_TRUE(got) << got.error().text();
        return got.value_or(HealthReport{});
    }
};

TEST_F(HealthReportTest, LockedVaultIsRefused) {
    add_login("a", "abc");
    vault.clear_key();
    auto got = vault.health_report(90);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "El vault está bloqueado");
}

TEST_F(HealthReportTest, OnlyActiveLoginsAreAudited) {
    add_login("nota", "abc", "note");
    add_login("tarjeta", "abc", "card");
    add_login("identidad", "abc", "identity");
    add_login("otra clase", "abc", "Password");
    EXPECT_EQ(report(), (HealthReport{0, {}, {}, {}}));

    const std::int64_t login = add_login("login", "abc");
    const std::int64_t trashed = add_login("en la papelera", "abc");
    sql("UPDATE entries SET is_deleted=1 WHERE id=" + std::to_string(trashed));
    // The note, card and identity share the login's weak password; none of them counts.
    EXPECT_EQ(report(), (HealthReport{1, {login}, {}, {}}));
}

TEST_F(HealthReportTest, FindsWeakOldAndEveryMemberOfAReusedGroup) {
    const std::int64_t shared_a = add_login("banco", "Compartida-2024!");
    const std::int64_t strong = add_login("correo", "Única#Fuerte-9x2Q");
    const std::int64_t shared_b = add_login("tienda", "Compartida-2024!");
    const std::int64_t weak = add_login("foro", "abc");
    const std::int64_t empty = add_login("sin contraseña", "");
    const std::int64_t foreign = add_login("otra clave", "x");
    const std::int64_t shared_c = add_login("juegos", "Compartida-2024!");
    add_login("mayúsculas", "COMPARTIDA-2024!");  // differs in case only: no group
    const std::int64_t weak_twin = add_login("foro 2", "abc");
    add_login("nota", "Compartida-2024!", "note");
    // Encrypted under another key: counted, never weak or reused, though its text is weak.
    sql("UPDATE entries SET password_enc='" + seal("abc", test_key(9)) +
        "' WHERE id=" + std::to_string(foreign));
    sql("UPDATE entries SET updated_at='" +
        format_rfc3339_utc(SystemTime(std::chrono::system_clock::now()) - 100 * 24h) + "' WHERE id IN (" +
        std::to_string(empty) + "," + std::to_string(foreign) + "," + std::to_string(shared_b) + ")");
    // SQLite's own text has no offset, so this entry is never old.
    sql("UPDATE entries SET updated_at='2001-01-01 00:00:00' WHERE id=" + std::to_string(strong));

    auto got = vault.health_report(90);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->total, 9u);
    EXPECT_EQ(got->weak_ids, (Ids{weak, weak_twin}));
    EXPECT_EQ(got->old_ids, (Ids{shared_b, empty, foreign}));
    // Group order is not defined; members follow the entries' order.
    std::vector<Ids> groups = got->reused_groups;
    std::sort(groups.begin(), groups.end());
    std::vector<Ids> expected = {{shared_a, shared_b, shared_c}, {weak, weak_twin}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(groups, expected);
}

TEST_F(HealthReportTest, UnreadableEntriesAreADatabaseError) {
    sql("DROP TABLE password_history; DROP TABLE entries");
    auto got = vault.health_report(90);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), VaultError::Kind::Db);
    EXPECT_EQ(got.error().text(), "Error de base de datos: no such table: entries");
}

}  // namespace
}  // namespace tolvarium
