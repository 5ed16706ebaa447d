#pragma once
// Page hosts for the browser extension's search: which stored logins belong to the page the
// extension is on. A deliberately small reading of an address: no query, fragment or IPv6
// literal is recognised, so results are predictable for the user who typed the stored address.

#include <string>
#include <string_view>

namespace tolvarium {

// The host part of an address: after the first "://" (if any), before the first "/", after the
// last "@", before the first ":", with every leading "www." (exact, lower case) removed, then
// lower-cased (full Unicode). Never fails; may be empty.
std::string extract_host(std::string_view address);

// True when the host of `entry_url` equals `page_host` byte for byte, or `page_host` ends with
// "." followed by it: an entry for a domain matches its subdomains, never the reverse.
bool match_host(std::string_view entry_url, std::string_view page_host);

}  // namespace tolvarium
