/*
 * Prints the broken property, bounded by its length because a string_view may lack a terminator,
 * then aborts.
 */
#include "support/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace tolvarium::fuzz {

void invariant_failed(std::string_view what) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace tolvarium::fuzz
