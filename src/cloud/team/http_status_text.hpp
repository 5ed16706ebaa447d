#pragma once
// An HTTP status as people read it in a log or an e-mail error: "403 Forbidden", or
// "599 <unknown status code>" for a number without a standard reason phrase.

#include <string>

namespace tolvarium {

std::string http_status_text(long status);

}  // namespace tolvarium
