#pragma once
// The system clipboard (text only).

#include <expected>
#include <string>
#include <string_view>

#include "platform/window.hpp"

namespace tolvarium {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's content with `text` (an empty text is still a text).
    virtual PlatformResult write_text(std::string_view text) = 0;
    virtual std::expected<std::string, std::string> read_text() = 0;
};

}  // namespace tolvarium
