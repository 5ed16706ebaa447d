#pragma once
// EntrySearchIndex: the searched texts (title, username, url, notes, tags) of the whole list as it
// was last read, in its order, with the list's stamp (entry_list_stamp.hpp) at that read. While
// the stamp stands, a search without a category answers from it, by the one matching rule
// (texts_match_search), without reading and decrypting every row again.
//
// Invariants: it holds texts only of a list read whole, with the stamp read before and after that
// read being equal; the vault empties it when it locks, so nothing decrypted outlives the key.
// It views the texts where the list keeps them and holds that storage on after the list is
// dropped (its last holder zeroes it), instead of copying five texts of every entry. The caller
// holds the Vault lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry_list.hpp"
#include "vault/text_arena.hpp"

namespace tolvarium {

class EntrySearchIndex {
public:
    // Holds the searched texts of `whole` (every active entry, in the list's order) at `stamp`;
    // the texts it held before are overwritten before they are freed.
    void fill(std::string stamp, const EntryList& whole);
    // Drops every text, overwritten first.
    void clear();

    // The ids of the held entries that `lowered_search` matches, in the list's order, when the
    // index holds the list at `stamp`; none otherwise.
    std::optional<std::vector<std::int64_t>> ids_matching(std::string_view stamp, std::string_view lowered_search) const;

private:
    // One entry's id and its searched texts, views into texts_.
    struct Searched {
        std::int64_t id;
        std::string_view title, username, url, notes, tags;
    };

    std::optional<std::string> stamp_;
    std::shared_ptr<const TextArena> texts_;
    std::vector<Searched> searched_;
};

}  // namespace tolvarium
