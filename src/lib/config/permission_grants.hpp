#pragma once
// Which framework operations the pages of each window may call.

#include <string_view>

namespace tolvarium {

// True when the page of window `window_label` ("main", "quickaccess") may call `operation`
// (a framework operation name such as "window.hide" or "clipboard.write_text").
bool is_operation_permitted(std::string_view window_label, std::string_view operation);

}  // namespace tolvarium
