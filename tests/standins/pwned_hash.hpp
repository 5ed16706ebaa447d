#pragma once
// The hash the breached-password range service is keyed by.

#include <string>

namespace tolvarium::standins {

// SHA-1 of the text's bytes as 40 upper-case hexadecimal digits.
std::string sha1_upper_hex(const std::string& text);

}  // namespace tolvarium::standins
