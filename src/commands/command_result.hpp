#pragma once
// What a command body answers: its value, or the one error text that the front end shows unchanged.

#include <expected>
#include <string>

#include "vault/vault_error.hpp"

namespace tolvarium {

template <typename T>
using CommandResult = std::expected<T, std::string>;

// A vault operation's outcome as a command's answer: the value, or the error's display text.
template <typename T>
CommandResult<T> as_command_result(VaultResult<T> result) {
    if (!result) return std::unexpected(result.error().text());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace tolvarium
