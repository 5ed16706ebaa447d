#include "platform/gtk/parked_reply_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvarium::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = ParkedReplyStore::Clock;

int view_a = 0;
int view_b = 0;
const ParkedReplyStore::Owner kA = &view_a;
const ParkedReplyStore::Owner kB = &view_b;

std::vector<std::string> body(std::size_t bytes) { return {std::string(bytes, 'p')}; }

TEST(ParkedReplyStore, ABodyIsServedOnceAndOnlyToItsViewWithinItsLifetime) {
    ParkedReplyStore store({30s, 1000});
    const auto t0 = Clock::now();
    ASSERT_TRUE(store.park("export", kA, {"{\"ok\":true,\"value\":", "\"contraseña\"", "}"}, t0));
    EXPECT_FALSE(store.take("export", kB, t0 + 1s)) << "another view gets nothing";
    auto served = store.take("export", kA, t0 + 2s);
    ASSERT_TRUE(served);
    EXPECT_EQ((*served)[1], "\"contraseña\"");
    EXPECT_FALSE(store.take("export", kA, t0 + 2s)) << "served once";
    EXPECT_EQ(store.total_bytes(), 0u);

    ASSERT_TRUE(store.park("late", kA, body(10), t0));
    EXPECT_FALSE(store.take("late", kA, t0 + 30s)) << "not fetched within 30 s: gone";
    EXPECT_EQ(store.count(), 0u);
}

TEST(ParkedReplyStore, ExpiredBodiesGoWithoutBeingAskedFor) {
    ParkedReplyStore store({30s, 1000});
    const auto t0 = Clock::now();
    ASSERT_TRUE(store.park("old", kA, body(10), t0));
    ASSERT_TRUE(store.park("new", kA, body(10), t0 + 20s));
    store.drop_expired(t0 + 31s);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_TRUE(store.take("new", kA, t0 + 31s));
}

TEST(ParkedReplyStore, AClosedViewOrALockedVaultTakesItsBodiesAlong) {
    ParkedReplyStore store({30s, 1000});
    const auto t0 = Clock::now();
    ASSERT_TRUE(store.park("a1", kA, body(10), t0));
    ASSERT_TRUE(store.park("a2", kA, body(10), t0));
    ASSERT_TRUE(store.park("b1", kB, body(10), t0));
    store.drop_owner(kA);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(store.total_bytes(), 10u);
    store.drop_all();
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.total_bytes(), 0u);
}

TEST(ParkedReplyStore, AtMostTheBoundWaitsAndTheOldestMakeRoom) {
    ParkedReplyStore store({30s, 100});
    const auto t0 = Clock::now();
    ASSERT_TRUE(store.park("first", kA, body(40), t0));
    ASSERT_TRUE(store.park("second", kA, body(40), t0 + 1s));
    ASSERT_TRUE(store.park("third", kB, body(40), t0 + 2s));
    EXPECT_EQ(store.total_bytes(), 80u);
    EXPECT_FALSE(store.take("first", kA, t0 + 3s)) << "the oldest made room";
    EXPECT_TRUE(store.take("second", kA, t0 + 3s));

    EXPECT_FALSE(store.park("huge", kA, body(101), t0 + 4s)) << "larger than the bound alone";
    EXPECT_EQ(store.count(), 1u) << "and it drops nothing else";
}

TEST(ParkedReplyStore, AWipedPieceHoldsNoneOfItsBytes) {
    std::string piece = "{\"password\":\"hunter2\"}";
    const char* bytes = piece.data();
    const std::size_t size = piece.size();
    wipe_piece(piece);
    EXPECT_TRUE(piece.empty());
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0')) << "the buffer is overwritten, not just released";
}

}  // namespace
}  // namespace tolvarium::gtk
