#pragma once
// What a restore answers: how many entries it added, how many records of the file it left out
// because they hold nothing of an entry (not an object, or an object without any of an entry's
// fields), and how many of the file's entries the vault already held, so were not added again.
// The page shows all three, so nothing a file held disappears without a word and a restore of
// what is already there does not read like a failure.

#include <cstdint>
#include <nlohmann/json.hpp>

namespace tolvarium {

struct ImportCounts {
    std::uint64_t added = 0;
    std::uint64_t left_out = 0;
    std::uint64_t already_present = 0;

    bool operator==(const ImportCounts&) const = default;
};

// {"added": N, "left_out": M, "already_present": P}, the command's answer.
inline nlohmann::ordered_json to_json(const ImportCounts& counts) {
    return {{"added", counts.added}, {"left_out", counts.left_out}, {"already_present", counts.already_present}};
}

}  // namespace tolvarium
