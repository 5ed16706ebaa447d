#include "platform/ipc.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/command_thread.hpp"

namespace tolvarium {
namespace {

struct Answer {
    bool ok;
    std::string text;
};

// A reply whose answers are collected, so a test can count them.
struct Collected {
    std::vector<Answer> answers;
    IpcReply reply() {
        return IpcReply([this](bool ok, std::string text) { answers.push_back({ok, std::move(text)}); });
    }
};

TEST(IpcReply, AnswersExactlyOnceAndADroppedHandleStillAnswers) {
    Collected collected;
    {
        IpcReply reply = collected.reply();
        reply.resolve("true");
        reply.reject("late");
        reply.resolve("false");
    }
    ASSERT_EQ(collected.answers.size(), 1u);
    EXPECT_TRUE(collected.answers[0].ok);
    EXPECT_EQ(collected.answers[0].text, "true");

    Collected dropped;
    { IpcReply reply = dropped.reply(); }
    ASSERT_EQ(dropped.answers.size(), 1u);
    EXPECT_FALSE(dropped.answers[0].ok);
    EXPECT_EQ(dropped.answers[0].text, "\"request dropped without an answer\"");

    Collected moved;
    {
        IpcReply first = moved.reply();
        IpcReply second = std::move(first);
        second.reject("El vault está \"bloqueado\"");
    }
    ASSERT_EQ(moved.answers.size(), 1u);
    EXPECT_EQ(moved.answers[0].text, "\"El vault está \\\"bloqueado\\\"\"");
}

TEST(CommandThread, RefusesWhatTheHandlerDoesNotTakeAndRunsTheRestInOrder) {
    std::vector<std::string> seen;
    std::promise<void> all_done;
    std::atomic<int> remaining{3};
    std::vector<Answer> answers;
    std::mutex answers_mutex;
    auto finish = [&](bool ok, std::string text) {
        {
            std::lock_guard lock(answers_mutex);
            answers.push_back({ok, std::move(text)});
        }
        if (--remaining == 0) all_done.set_value();
    };
    {
        CommandThread thread([&](IpcRequest& request) {
            if (request.command == "unknown") return false;
            seen.push_back(request.command);
            IpcRequest taken = std::move(request);
            taken.reply.resolve("null");
            return true;
        });
        for (const char* name : {"first", "unknown", "second"}) {
            IpcRequest request;
            request.command = name;
            request.reply = IpcReply(finish);
            thread.post(std::move(request));
        }
        all_done.get_future().wait();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1].text, "\"Command unknown not found\"");
    EXPECT_FALSE(answers[1].ok);
}

}  // namespace
}  // namespace tolvarium
