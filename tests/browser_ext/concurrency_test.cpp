#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ext_server_fixture.hpp"
#include "helpers/vault_fixture.hpp"

namespace tolvarium {
namespace {

using testing::ExtServerTest;
using testing::RawResponse;

// Many searches at once while the vault is locked and unlocked under them: each one sees the
// vault whole, either unlocked (every entry) or locked (403), and every one gets its answer.
TEST_F(ExtServerTest, ConcurrentSearchesWhileLockingEachGetAWholeAnswer) {
    constexpr int kEntries = 1000;
    constexpr int kSearches = 200;
    unlock();
    std::set<std::int64_t> ids;
    {
        auto vault = shared->lock();
        ASSERT_TRUE(vault->connection().execute_batch("BEGIN"));
    }
    for (int i = 0; i < kEntries; ++i) {
        ids.insert(add_login("entry " + std::to_string(i), "https://e" + std::to_string(i) + ".site.test"));
    }
    {
        auto vault = shared->lock();
        ASSERT_TRUE(vault->connection().execute_batch("COMMIT"));
    }
    const testing::HeaderList token = token_header();

    std::atomic<bool> searching{true};
    std::thread toggler([&] {
        bool locked = false;
        for (int round = 0; round < 1'000'000 && searching.load(); ++round) {
            {
                auto vault = shared->lock();
                if (locked) {
                    vault->install_key(testing::test_key());
                } else {
                    vault->clear_key();
                }
            }
            locked = !locked;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // pacing only
        }
    });

    std::vector<RawResponse> answers(kSearches);
    std::latch start(kSearches);
    std::vector<std::thread> clients;
    for (int i = 0; i < kSearches; ++i) {
        clients.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] = get("/api/search", token);
        });
    }
    for (auto& client : clients) client.join();
    searching = false;
    toggler.join();

    int unlocked_answers = 0;
    for (int i = 0; i < kSearches; ++i) {
        const RawResponse& answer = answers[i];
        ASSERT_TRUE(answer.status == 200 || answer.status == 403) << "search " << i << " got " << answer.status;
        if (answer.status == 403) {
            EXPECT_EQ(answer.body, "") << i;
            continue;
        }
        ++unlocked_answers;
        const auto items = nlohmann::json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(items.is_array()) << "search " << i << " garbled: " << answer.body.substr(0, 200);
        ASSERT_EQ(items.size(), static_cast<std::size_t>(kEntries)) << i;
        std::set<std::int64_t> seen;
        for (const auto& item : items) {
            seen.insert(item.at("id").get<std::int64_t>());
            // decrypted under the right key, never a half-locked view
            ASSERT_TRUE(item.at("title").get<std::string>().starts_with("entry ")) << item.dump();
        }
        EXPECT_EQ(seen, ids) << i;
    }
    RecordProperty("unlocked_answers", unlocked_answers);
}

}  // namespace
}  // namespace tolvarium
