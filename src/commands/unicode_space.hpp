#pragma once
// Unicode White_Space in UTF-8 text (tab to carriage return, space, next line, no-break space and
// the other Unicode spaces and separators).

#include <string_view>

namespace tolvarium {

// True when every code point of `text` is white space; true for the empty text. Bytes that are
// not valid UTF-8 count as not white space.
bool is_unicode_white_space_only(std::string_view text);

}  // namespace tolvarium
