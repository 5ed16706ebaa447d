#pragma once
// The one-row write of a statement prepared once for many rows: binds `texts` to ?1..?n without
// copies, runs, and resets, so the statement lets go of the texts before this returns and they
// need only outlive the call. On failure the statement is reset all the same.

#include <span>
#include <string_view>

#include "vault/sqlite.hpp"

namespace tolvarium {

DbResult<void> run_with_borrowed_texts(Statement& stmt, std::span<const std::string_view> texts);

}  // namespace tolvarium
