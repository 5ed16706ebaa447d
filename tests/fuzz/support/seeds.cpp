/*
 * Lets a fuzz target write its own starting inputs: with the seed flag present, the process writes
 * what make_seeds() returns into the named folder and exits before any fuzzing, with status 0 or,
 * after a failed write, 1.
 */
#include "support/seeds.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string_view>

namespace {

constexpr std::string_view kSeedsFlag = "-tolvarium_write_seeds=";

int write_seeds(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto seeds = tolvarium::fuzz::make_seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // Numbers are padded to three digits, as in seed-007, and binary mode keeps the bytes
        // unchanged.
        std::ofstream out(dir / fmt::format("seed-{:03}", i), std::ios::binary);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

// libFuzzer calls this before it reads its own flags, so the seed flag never reaches it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        std::string_view arg = (*argv)[i];
        if (arg.starts_with(kSeedsFlag)) std::exit(write_seeds(std::string(arg.substr(kSeedsFlag.size()))));
    }
    return 0;
}
