#include "commands/auto_backup_schedule.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "helpers/temp_dir.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono;
using testing::ScopedEnv;

// Runs a test body in a fixed time zone with daylight-saving time (Madrid: in 2026 the clocks
// jump from 02:00 to 03:00 on 29 March and fall back from 03:00 to 02:00 on 25 October).
class MadridTime : public ::testing::Test {
protected:
    MadridTime() { tzset(); }
    ~MadridTime() override {
        tz.reset();
        tzset();
    }
    std::optional<ScopedEnv> tz{std::in_place, "TZ", "Europe/Madrid"};

    // An unambiguous local time.
    static SystemTime local(int year, int month, int day, int hour, int minute = 0) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        return SystemTime(seconds(std::mktime(&t)));
    }
    static SystemTime utc(int year, int month, int day, int hour, int minute = 0) {
        return SystemTime(sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute));
    }
};

TEST_F(MadridTime, LocalHourOfTodayHonoursTheZoneAndRefusesGapAndOverlap) {
    // Winter is UTC+1, summer UTC+2.
    EXPECT_EQ(local_today_at(utc(2026, 1, 15, 12), 9), utc(2026, 1, 15, 8));
    EXPECT_EQ(local_today_at(utc(2026, 7, 15, 12), 9), utc(2026, 7, 15, 7));
    // Local date, not UTC date: 23:30 UTC on 14 July is already 15 July in Madrid.
    EXPECT_EQ(local_today_at(utc(2026, 7, 14, 23, 30), 0), utc(2026, 7, 14, 22));
    EXPECT_EQ(local_today_at(local(2026, 3, 29, 12), 2), std::nullopt);  // 02:00 never happens
    EXPECT_EQ(local_today_at(local(2026, 10, 25, 12), 2), std::nullopt);  // 02:00 happens twice
    EXPECT_EQ(local_today_at(local(2026, 3, 29, 12), 3), utc(2026, 3, 29, 1));
    EXPECT_EQ(local_today_at(local(2026, 10, 25, 12), 3), utc(2026, 10, 25, 2));
}

TEST_F(MadridTime, ScheduleRule) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        bool enabled;
        std::uint64_t interval;
        std::int32_t hour;
        std::optional<SystemTime> last;
        SystemTime now;
        bool due;
    };
    const SystemTime now = local(2026, 5, 10, 12);
    const Case cases[] = {
        {"disabled is never due", false, 0, -1, std::nullopt, now, false},
        {"no hour, never backed up", true, 168, -1, std::nullopt, now, true},
        {"no hour, 167 h 59 min ago", true, 168, -1, now - hours(167) - minutes(59), now, false},
        {"no hour, 168 h ago", true, 168, -1, now - hours(168), now, true},
        {"no hour, interval 0 just backed up", true, 0, -1, now, now, true},
        {"no hour, last two hours ahead", true, 1, -1, now + hours(2), now, false},
        {"no hour, huge interval", true, kMax, -1, now - hours(100000), now, false},
        {"hour 9 daily, before 9 with last yesterday 09:03", true, 24, 9, local(2026, 5, 9, 9, 3),
         local(2026, 5, 10, 8, 55), false},
        {"hour 9 daily, at 9 with last yesterday 09:03", true, 24, 9, local(2026, 5, 9, 9, 3),
         local(2026, 5, 10, 9, 0), true},
        {"hour 9 daily, already backed up after today's slot", true, 24, 9, local(2026, 5, 10, 9, 5),
         local(2026, 5, 10, 11), false},
        {"hour 9 weekly, slot 143 h 55 min after last", true, 168, 9, local(2026, 5, 4, 9, 5),
         local(2026, 5, 10, 9, 10), false},
        {"hour 9 weekly, slot 144 h 1 min after last", true, 168, 9, local(2026, 5, 4, 8, 59),
         local(2026, 5, 10, 9, 10), true},
        {"hour 9, never backed up", true, 168, 9, std::nullopt, now, true},
        {"hour 9, interval 0 gives one per slot", true, 0, 9, local(2026, 5, 10, 9, 1), now, false},
        {"hour 9, interval beyond any time span", true, kMax, 9, local(2020, 1, 1, 0), now, false},
        {"hour 9, interval 2562047788016 h", true, 2562047788016ULL, 9, local(2020, 1, 1, 0), now, false},
        {"hour 2 on the spring-forward day, never backed up", true, 24, 2, std::nullopt,
         local(2026, 3, 29, 10), false},
        {"hour 2 on the fall-back day, never backed up", true, 24, 2, std::nullopt, local(2026, 10, 25, 10),
         false},
        {"hour 2 the day after the change", true, 24, 2, std::nullopt, local(2026, 3, 30, 10), true},
        // Before today's 09:00 on the spring-forward day the slot is 86400 s earlier: 08:00 of the
        // day before, so a backup at 08:30 that day already covers it.
        {"hour 9 before the slot on the spring-forward day", true, 0, 9, local(2026, 3, 28, 8, 30),
         local(2026, 3, 29, 8), false},
        {"hour 9 before the slot, last before 08:00 the day before", true, 0, 9, local(2026, 3, 28, 7, 59),
         local(2026, 3, 29, 8), true},
    };
    for (const auto& c : cases) {
        const AutoBackupConfig config{c.enabled, c.interval, "/dir", std::nullopt, c.hour};
        EXPECT_EQ(is_auto_backup_due(config, c.last, c.now), c.due) << c.name;
    }
}

TEST(AutoBackupSettings, ReadAsStoredOrDefault) {
    using Text = std::optional<std::string>;
    const std::pair<Text, std::uint64_t> intervals[] = {
        {"24", 24},        {"+24", 24}, {"0", 0},   {"-1", 168},     {"", 168},
        {"abc", 168},      {" 24", 168}, {"24 ", 168}, {"+", 168},    {"+-1", 168},
        {std::nullopt, 168}, {"18446744073709551615", 18446744073709551615ULL}, {"18446744073709551616", 168},
    };
    for (const auto& [text, value] : intervals) EXPECT_EQ(read_interval_setting(text), value) << text.value_or("<absent>");

    const std::pair<Text, std::int32_t> hours[] = {
        {"9", 9},   {"+9", 9},   {"0", 0},      {"23", 23},        {"24", -1},
        {"-5", -1}, {"-1", -1},  {"nine", -1},  {std::nullopt, -1}, {"2147483648", -1},
    };
    for (const auto& [text, value] : hours) EXPECT_EQ(read_hour_setting(text), value) << text.value_or("<absent>");

    EXPECT_TRUE(read_enabled_setting("true"));
    for (Text text : {Text("True"), Text("1"), Text(""), Text(std::nullopt)}) EXPECT_FALSE(read_enabled_setting(text));

    EXPECT_EQ(hour_setting_text(0), "0");
    EXPECT_EQ(hour_setting_text(23), "23");
    EXPECT_EQ(hour_setting_text(24), "-1");
    EXPECT_EQ(hour_setting_text(-7), "-1");
}

TEST(AutoBackupConfigJson, MembersInOrderAndDirNeverNull) {
    EXPECT_EQ(to_json(AutoBackupConfig{}).dump(),
              R"({"enabled":false,"interval_hours":168,"dir":"","last_backup":null,"preferred_hour":-1,"failure":null})");
    const AutoBackupFailure failure{"write", "Error al guardar backup: x", "2026-01-02T00:00:00+00:00", 3,
                                    "2026-01-02T00:35:00+00:00"};
    EXPECT_EQ(to_json(AutoBackupConfig{true, 24, "/b", "2026-01-01T00:00:00+00:00", 9, failure}).dump(),
              R"({"enabled":true,"interval_hours":24,"dir":"/b","last_backup":"2026-01-01T00:00:00+00:00","preferred_hour":9,)"
              R"("failure":{"kind":"write","detail":"Error al guardar backup: x","since":"2026-01-02T00:00:00+00:00",)"
              R"("attempts":3,"next_attempt":"2026-01-02T00:35:00+00:00"}})");
}

}  // namespace
}  // namespace tolvarium
