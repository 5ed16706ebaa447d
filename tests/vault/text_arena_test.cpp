// The arena a list keeps its texts in: a view handed out stays valid and unchanged while the
// arena grows by further blocks and after the arena is moved; what it held (decrypted fields) is
// zeroed before its blocks are used again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vault/text_arena.hpp"

namespace tolvarium {
namespace {

std::string text_of(std::size_t i) { return std::string(1 + i % 300, static_cast<char>('a' + i % 26)) + std::to_string(i); }

TEST(TextArena, ViewsSurviveGrowthAndMove) {
    TextArena arena;
    std::vector<std::string_view> views;
    std::size_t bytes = 0;
    // Far more than one block, with one text larger than a block among them.
    for (std::size_t i = 0; i < 6000; ++i) {
        const std::string text = i == 3000 ? std::string(600 * 1024, 'L') : text_of(i);
        views.push_back(arena.copy(text));
        bytes += text.size();
    }
    EXPECT_EQ(arena.size(), bytes);

    TextArena moved = std::move(arena);
    EXPECT_EQ(arena.size(), 0u);
    EXPECT_EQ(moved.size(), bytes);
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i], i == 3000 ? std::string(600 * 1024, 'L') : text_of(i)) << i;
    }
    // The moved-from arena starts again on blocks of its own.
    const auto again = arena.copy("otra");
    EXPECT_EQ(again, "otra");
    EXPECT_EQ(views[5999], text_of(5999));
}

TEST(TextArena, RoomKeepsOnlyWhatIsCommitted) {
    TextArena arena;
    const auto first = arena.copy("uno");
    char* room = arena.room(64);
    std::memcpy(room, "abandonado", 10);
    // Nothing committed: the next text takes the same room.
    const auto second = arena.copy("dos");
    room = arena.room(8);
    std::memcpy(room, "tres!!", 6);
    const auto third = arena.commit(4);
    EXPECT_EQ(first, "uno");
    EXPECT_EQ(second, "dos");
    EXPECT_EQ(third, "tres");
    EXPECT_EQ(arena.size(), 10u);
    EXPECT_TRUE(arena.copy("").empty());
    EXPECT_EQ(arena.size(), 10u);
}

// The next arena is handed the block just released, with nothing left of the texts in it: neither
// the committed ones nor a room written and never committed. Released by destruction and by being
// assigned over alike.
TEST(TextArena, AReleasedBlockComesBackZeroed) {
    const std::string secret(3000, 'S');
    auto fill = [&](TextArena& arena) {
        const char* start = arena.copy(secret).data();
        std::memset(arena.room(5000), 'U', 5000);
        arena.commit(10);
        return start;
    };
    auto zeroed = [](const char* bytes, std::size_t size) {
        return std::all_of(bytes, bytes + size, [](char c) { return c == 0; });
    };

    const char* first = nullptr;
    {
        TextArena arena;
        first = fill(arena);
    }
    TextArena next;
    char* reused = next.room(8000);
    EXPECT_EQ(reused, first);
    EXPECT_TRUE(zeroed(reused, 8000));

    const char* second = fill(next);
    next = TextArena();
    TextArena last;
    reused = last.room(8000);
    EXPECT_EQ(reused, second);
    EXPECT_TRUE(zeroed(reused, 8000));
}

}  // namespace
}  // namespace tolvarium
