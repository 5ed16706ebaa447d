#pragma once
// The order in which the page shows the main list: favourites first, then the chosen order,
// titles compared as the page's own collation compares them (the locale it names, at the
// standard strength, canonically equivalent texts equal), times as texts. Equal entries keep the
// list's order. The native list is sorted by lower-cased title byte by byte, which puts "_a"
// after "1" and "é" after "z"; the page's first rows must be the ones its whole list shows first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry_list.hpp"

namespace tolvarium::commands {

enum class DisplaySort { NameAscending, NameDescending, UpdatedNewest, CreatedNewest };

// The order the page names ("name-asc", "name-desc", "updated-desc", "created-desc"); none for
// any other text.
std::optional<DisplaySort> display_sort(std::string_view name);

// The positions in `list` of the first `count` entries of the display order, in that order.
// `locale` is a language tag as the page's collation reports it; an empty, malformed or unknown
// one compares as the root collation.
std::vector<std::size_t> first_in_display_order(const EntryList& list, std::size_t count, DisplaySort sort,
                                                std::string_view locale);

}  // namespace tolvarium::commands
