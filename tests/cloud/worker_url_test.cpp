#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cloud/client/worker_url.hpp"
#include "helpers/temp_dir.hpp"

namespace tolvarium::testing {
namespace {

TEST(WorkerUrl, TheVariableIsUsedExactlyAsSetAndTheOriginOtherwise) {
    const struct {
        std::optional<std::string> set;
        std::string base;
    } cases[] = {
        {std::nullopt, std::string(kDefaultWorkerUrl)},
        {"http://127.0.0.1:9/worker", "http://127.0.0.1:9/worker"},
        {"http://127.0.0.1:9/worker/", "http://127.0.0.1:9/worker/"},  // so endpoints get "//"
        {" http://h ", " http://h "},
        {"", ""},
        {"\xff\xfe", std::string(kDefaultWorkerUrl)},  // not UTF-8
    };
    for (const auto& c : cases) {
        ScopedEnv env("TOLVARIUM_WORKER_URL", c.set);
        EXPECT_EQ(worker_base_url(), c.base) << c.set.value_or("(unset)");
    }
}

}  // namespace
}  // namespace tolvarium::testing
