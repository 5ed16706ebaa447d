#pragma once
// trim_blanks: `text` without the spaces and tabs at either end, the blanks HTTP allows around a
// header's value. Other white space stays: it is not a blank there, and a value holding it is
// refused by its reader, not silently mended.

#include <string_view>

namespace tolvarium {

inline std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace tolvarium
