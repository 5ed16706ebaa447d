#pragma once
// Which framework operations the pages of each window may call. Framework operations are named
// "plugin:<plugin>|<command>" ("plugin:window|hide"); every other name is one of the program's
// own commands, which both windows may always call. The table is fixed at build time and only
// read afterwards, so checks are safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// Where the calling page comes from: the program's own origin, or anything else.
enum class CallerOrigin { Local, Remote };

struct Grant {
    CallerOrigin context = CallerOrigin::Local;
    std::vector<std::string> windows;   // glob patterns matched against the window label
    std::vector<std::string> webviews;  // glob patterns matched against the web view label
};

// True when the page of window `window_label` ("main", "quickaccess") may call `operation`.
// Program commands are always permitted; a framework operation only when a grant of the table
// lists it for a pattern matching the label. The caller is taken to be a page of the program's
// own origin.
bool is_operation_permitted(std::string_view window_label, std::string_view operation);

// The same check for a caller of the given origin: a remote page gets no framework operation.
bool is_operation_permitted(std::string_view window_label, std::string_view operation, CallerOrigin origin);

// The text a refused call is rejected with.
std::string refused_operation_text(std::string_view window_label, std::string_view operation);

// Every framework operation granted to some pattern, with its grants (for inspection and tests).
const std::vector<std::pair<std::string, std::vector<Grant>>>& grant_table();

// Glob match of a whole label: "*" any run of characters, "?" one character.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tolvarium
