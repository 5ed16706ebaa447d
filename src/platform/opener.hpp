#pragma once
// Hands an address to the system's default handler (browser, mail program).

#include <string>

#include "platform/window.hpp"

namespace tolvarium {

class Opener {
public:
    virtual ~Opener() = default;
    // Only "http://", "https://", "mailto:" and "tel:" addresses are handed on; anything else
    // is refused with "address not allowed: {}" so a page cannot launch local files or programs.
    virtual PlatformResult open_url(const std::string& url) = 0;
};

// True for the address schemes Opener::open_url hands on.
bool is_openable_url(const std::string& url);

}  // namespace tolvarium
