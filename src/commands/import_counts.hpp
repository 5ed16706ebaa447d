#pragma once
// What an import answers when the file may hold records that are not entries: how many entries it
// added, and how many records of the file it left out because they hold nothing of an entry (not
// an object, or an object without any of an entry's fields). The page shows both, so nothing a
// file held disappears without a word.

#include <cstdint>
#include <nlohmann/json.hpp>

namespace tolvarium {

struct ImportCounts {
    std::uint64_t added = 0;
    std::uint64_t left_out = 0;

    bool operator==(const ImportCounts&) const = default;
};

// {"added": N, "left_out": M}, the command's answer.
inline nlohmann::ordered_json to_json(const ImportCounts& counts) {
    return {{"added", counts.added}, {"left_out", counts.left_out}};
}

}  // namespace tolvarium
