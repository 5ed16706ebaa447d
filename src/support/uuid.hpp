#pragma once
// Random UUID version 4 in its 36-character hyphenated lower-case form.

#include <string>

namespace tolvarium {

std::string make_uuid_v4();

}  // namespace tolvarium
