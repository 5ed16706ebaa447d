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
        {{Stage::AccountPending, Event::LocalKeyReplaced}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::AccountPending, Event::AccountFollowed}, {"enter_upload_pending", Stage::UploadPending}},
        {{Stage::AccountPending, Event::FileBroughtUnderKey}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::AccountPending, Event::RekeyingPassClean}, {"refuse_transition", Stage::AccountPending}},
        {{Stage::UploadPending, Event::LocalKeyReplaced}, {"enter_account_pending", Stage::AccountPending}},
        {{Stage::UploadPending, Event::AccountFollowed}, {"refuse_transition", Stage::UploadPending}},
        {{Stage::UploadPending, Event::FileBroughtUnderKey}, {"refuse_transition", Stage::UploadPending}},
        {{Stage::UploadPending, Event::RekeyingPassClean}, {"finish_key_change", Stage::None}},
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

}  // namespace
}  // namespace tolvarium
