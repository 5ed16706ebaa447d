#include "commands/entry_display_order.hpp"

#include <algorithm>
#include <memory>
#include <numeric>

#include <unicode/ucol.h>

namespace tolvarium::commands {
namespace {

constexpr std::size_t kLongestLocale = 64;

// A tag of letters, digits, '-' and '_' alone is all a locale name needs; anything else is not
// handed to the collation's parser.
bool plausible_locale(std::string_view tag) {
    if (tag.empty() || tag.size() > kLongestLocale) return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

Collator open_collator(std::string_view locale) {
    const std::string tag = plausible_locale(locale) ? std::string(locale) : std::string();
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open(tag.c_str(), &status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
        if (U_FAILURE(status)) return nullptr;
    }
    // Canonically equivalent texts (a precomposed letter and its decomposition) compare equal,
    // as the script language's collation requires.
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return collator;
}

int compare_titles(UCollator* collator, std::string_view a, std::string_view b) {
    if (collator == nullptr) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace

std::optional<DisplaySort> display_sort(std::string_view name) {
    if (name == "name-asc") return DisplaySort::NameAscending;
    if (name == "name-desc") return DisplaySort::NameDescending;
    if (name == "updated-desc") return DisplaySort::UpdatedNewest;
    if (name == "created-desc") return DisplaySort::CreatedNewest;
    return std::nullopt;
}

std::vector<std::size_t> first_in_display_order(const EntryList& list, std::size_t count, DisplaySort sort,
                                                std::string_view locale) {
    const bool by_title = sort == DisplaySort::NameAscending || sort == DisplaySort::NameDescending;
    const Collator collator = by_title ? open_collator(locale) : nullptr;
    auto compare = [&](std::size_t i, std::size_t j) -> int {
        const ListedEntry& a = list[i];
        const ListedEntry& b = list[j];
        switch (sort) {
            case DisplaySort::NameAscending: return compare_titles(collator.get(), a.title, b.title);
            case DisplaySort::NameDescending: return compare_titles(collator.get(), b.title, a.title);
            case DisplaySort::UpdatedNewest: return b.updated_at.compare(a.updated_at);
            case DisplaySort::CreatedNewest: return b.created_at.compare(a.created_at);
        }
        return 0;
    };
    // Ties fall back on the position, which makes the partial sort as stable as the page's sort.
    auto before = [&](std::size_t i, std::size_t j) {
        if (list[i].is_favorite != list[j].is_favorite) return list[i].is_favorite;
        const int order = compare(i, j);
        return order != 0 ? order < 0 : i < j;
    };
    std::vector<std::size_t> positions(list.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    const std::size_t first = std::min(count, positions.size());
    std::partial_sort(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(first), positions.end(), before);
    positions.resize(first);
    return positions;
}

}  // namespace tolvarium::commands
