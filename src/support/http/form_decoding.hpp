#pragma once
// Reading a URL's query string as form data (application/x-www-form-urlencoded), the way the
// loopback services read what a browser sends them.

#include <map>
#include <string>
#include <string_view>

namespace tolvarium {

// One key or value: "+" is a space, "%XX" a byte (a "%" without two hex digits stays as it is),
// and the bytes are read as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string form_decode(std::string_view raw);

// The raw query (after "?", undecoded) as a map: pairs split at "&", key and value at the first
// "=" (a pair without one has the empty value), empty pairs skipped, a key given twice keeps its
// last value. The empty query gives the empty map.
std::map<std::string, std::string> decode_form_query(std::string_view raw_query);

}  // namespace tolvarium
