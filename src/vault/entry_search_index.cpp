#include "vault/entry_search_index.hpp"

#include "vault/entry_search.hpp"

namespace tolvarium {

void EntrySearchIndex::fill(std::string stamp, const EntryList& whole) {
    // Copied into one arena: a string of its own for each of five texts of every entry cost
    // more allocations than the list itself makes.
    TextArena texts;
    std::vector<Searched> searched;
    searched.reserve(whole.size());
    for (const ListedEntry& listed : whole) {
        searched.push_back(Searched{listed.id, texts.copy(listed.title), texts.copy(listed.username),
                                    texts.copy(listed.url), texts.copy(listed.notes), texts.copy(listed.tags)});
    }
    // The arena moved over zeroes the texts it held before letting its blocks go.
    texts_ = std::move(texts);
    searched_ = std::move(searched);
    stamp_ = std::move(stamp);
}

void EntrySearchIndex::clear() {
    searched_.clear();
    searched_.shrink_to_fit();
    texts_ = TextArena();
    stamp_.reset();
}

std::optional<std::vector<std::int64_t>> EntrySearchIndex::ids_matching(std::string_view stamp,
                                                                        std::string_view lowered_search) const {
    if (!stamp_ || *stamp_ != stamp) return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const Searched& e : searched_) {
        if (texts_match_search({e.title, e.username, e.url, e.notes, e.tags}, lowered_search)) ids.push_back(e.id);
    }
    return ids;
}

}  // namespace tolvarium
