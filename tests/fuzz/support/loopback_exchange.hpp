#pragma once
// Sends bytes to a server on 127.0.0.1 and reads everything it answers: the request side is
// closed after the last byte, so a server waiting for more (an incomplete body, a kept-open
// connection) sees the end at once instead of a time-out.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarium::fuzz {

// Every byte the server sent until it closed; empty when no connection could be made.
std::string exchange_with_loopback(std::uint16_t port, std::string_view request);

}  // namespace tolvarium::fuzz
