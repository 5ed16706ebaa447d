#include "vault/entry_search_index.hpp"

#include "vault/entry_search.hpp"

namespace tolvarium {

void EntrySearchIndex::fill(std::string stamp, const EntryList& whole) {
    std::vector<Searched> searched;
    searched.reserve(whole.size());
    for (const ListedEntry& listed : whole) {
        searched.push_back(Searched{listed.id, listed.title, listed.username, listed.url, listed.notes, listed.tags});
    }
    searched_ = std::move(searched);
    // The storage held before is let go here, zeroed by its last holder.
    texts_ = whole.shared_texts();
    stamp_ = std::move(stamp);
}

void EntrySearchIndex::clear() {
    searched_.clear();
    searched_.shrink_to_fit();
    texts_.reset();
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
