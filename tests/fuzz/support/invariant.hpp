#pragma once
// A property the code under test promises, checked on every fuzz input: when it does not hold the
// target stops like a crash (abort), so libFuzzer keeps the input that broke it.

#include <string_view>

namespace tolvarium::fuzz {

[[noreturn]] void invariant_failed(std::string_view what);

inline void expect_invariant(bool holds, std::string_view what) {
    if (!holds) invariant_failed(what);
}

}  // namespace tolvarium::fuzz
