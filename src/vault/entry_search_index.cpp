#include "vault/entry_search_index.hpp"

#include <algorithm>

#include "vault/entry_search.hpp"

namespace tolvarium {

void EntrySearchIndex::fill(std::string stamp, const EntryList& whole) {
    std::vector<Entry> searched;
    searched.reserve(whole.size());
    for (const ListedEntry& listed : whole) {
        Entry& e = searched.emplace_back();
        e.id = listed.id;
        e.title = listed.title;
        e.username = listed.username;
        e.url = listed.url;
        e.notes = listed.notes;
        e.tags = listed.tags;
        e.entry_type.clear();
        e.custom_fields.clear();
    }
    overwrite_texts();
    searched_ = std::move(searched);
    stamp_ = std::move(stamp);
}

void EntrySearchIndex::clear() {
    overwrite_texts();
    searched_.clear();
    searched_.shrink_to_fit();
    stamp_.reset();
}

void EntrySearchIndex::overwrite_texts() {
    // The texts are overwritten before they are let go: decrypted fields do not outlive the lock,
    // nor the list that replaced them, in memory the program gives back.
    for (Entry& e : searched_) {
        for (std::string* text : {&e.title, &e.username, &e.url, &e.notes, &e.tags}) {
            std::fill(text->begin(), text->end(), '\0');
        }
    }
}

std::optional<std::vector<std::int64_t>> EntrySearchIndex::ids_matching(std::string_view stamp,
                                                                        std::string_view lowered_search) const {
    if (!stamp_ || *stamp_ != stamp) return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const Entry& e : searched_) {
        if (entry_matches_search(e, lowered_search)) ids.push_back(e.id);
    }
    return ids;
}

}  // namespace tolvarium
