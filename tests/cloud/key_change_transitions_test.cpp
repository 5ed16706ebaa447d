// The key change's stage moves only through its transition table: every stage met by every event is
// answered by its one function, and applying it to a file leaves exactly the stage the table names.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "cloud/account/key_change_transitions.hpp"

namespace tolvarium {
namespace {

using Stage = KeyChangeStage;
using Event = KeyChangeEvent;

struct Expected {
    const char* performed_by;
    Stage left;  // the stage the file holds afterwards
};

TEST(KeyChangeTransitions, EveryStageAndEventIsAnsweredByItsOneFunction) {
    const std::map<std::pair<Stage, Event>, Expected> table = {
        {{Stage::None, Event::LocalKeyReplaced}, {"enter_account_pending", Stage::AccountPending}},
        {{Stage::None, Event::AccountFollowed}, {"refuse_transition", Stage::None}},
        {{Stage::None, Event::FileBroughtUnderKey}, {"enter_upload_pending", Stage::UploadPending}},
        {{Stage::None, Event::RekeyingPassClean}, {"refuse_transition", Stage::None}},
        {{Stage::None, Event::ChangeOvertaken}, {"refuse_transition", Stage::None}},
        {{Stage::AccountPending, Event::LocalKeyReplaced}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::AccountPending, Event::AccountFollowed}, {"enter_upload_pending", Stage::UploadPending}},
        {{Stage::AccountPending, Event::FileBroughtUnderKey}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::AccountPending, Event::RekeyingPassClean}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::AccountPending, Event::ChangeOvertaken}, {"void_key_change", Stage::None}},
        {{Stage::UploadPending, Event::LocalKeyReplaced}, {"enter_account_pending", Stage::AccountPending}},
        {{Stage::UploadPending, Event::AccountFollowed}, {"refuse_transition", Stage::UploadPending}},
        {{Stage::UploadPending, Event::FileBroughtUnderKey}, {"refuse_transition", Stage::UploadPending}},
        {{Stage::UploadPending, Event::RekeyingPassClean}, {"finish_key_change", Stage::None}},
        {{Stage::UploadPending, Event::ChangeOvertaken}, {"refuse_transition", Stage::UploadPending}},
    };
    ASSERT_EQ(table.size(), kKeyChangeStages.size() * kKeyChangeEvents.size());

    auto conn = Connection::open(":memory:");
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    for (const Stage from : kKeyChangeStages) {
        for (const Event event : kKeyChangeEvents) {
            const Expected& expected = table.at({from, event});
            SCOPED_TRACE(expected.performed_by);
            SCOPED_TRACE(static_cast<int>(from) * 10 + static_cast<int>(event));
            const KeyChangeTransition cell = key_change_transition(from, event);
            EXPECT_EQ(cell.performed_by, expected.performed_by);
            EXPECT_EQ(cell.to.value_or(from), expected.left);
            EXPECT_EQ(stage_after(from, event), cell.to);

            ASSERT_TRUE(write_key_change_stage(*conn, from));
            const auto left = advance_key_change(*conn, event);
            ASSERT_TRUE(left);
            EXPECT_EQ(*left, expected.left);
            EXPECT_EQ(read_key_change_stage(*conn), expected.left);
        }
    }
}

// Every combination the opening of an account's file can meet, and what it makes of it.
TEST(KeyChangeTransitions, AnOpeningFileStandsWhereTheFileAndTheAccountSay) {
    using S = FileStanding;
    struct Case {
        bool file_takes_key;
        bool own_change_unfinished;
        std::optional<bool> key_is_accounts;
        S standing;
    };
    const Case cases[] = {
        {true, false, true, S::Current},          {true, false, std::nullopt, S::Current},
        {true, false, false, S::OlderPassword},   {true, true, true, S::OwnChangeUnfinished},
        {true, true, std::nullopt, S::OwnChangeUnfinished}, {true, true, false, S::OlderPassword},
        {false, false, true, S::Behind},          {false, false, std::nullopt, S::Behind},
        {false, false, false, S::OlderPassword},  {false, true, true, S::OwnChangeOvertaken},
        {false, true, false, S::NotThisDevicesKey}, {false, true, std::nullopt, S::NotThisDevicesKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file_takes_key << c.own_change_unfinished
                                        << (c.key_is_accounts ? (*c.key_is_accounts ? "yes" : "no") : "unknown"));
        EXPECT_EQ(file_standing(c.file_takes_key, c.own_change_unfinished, c.key_is_accounts), c.standing);
    }
}

}  // namespace
}  // namespace tolvarium
