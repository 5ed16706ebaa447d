#pragma once
// Percent-encoding (RFC 3986) of one value placed in a URL path segment or a query value.

#include <string>
#include <string_view>

namespace tolvarium {

// Every byte except the unreserved letters, digits, "-", ".", "_" and "~" becomes "%XX"
// (upper-case hex), so the value can never add a path segment, a query key or a filter.
std::string percent_encode(std::string_view value);

}  // namespace tolvarium
