#pragma once
// Reading result rows: typed column readers that report a wrong type as a database error, and
// the walk over a statement's rows that every list read uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/sqlite.hpp"

namespace tolvarium {

// Required text: NULL, a number or a blob is an error naming the column.
DbResult<std::string> read_text(const Statement& row, int index);
// NULL gives absent; a number or a blob is an error.
DbResult<std::optional<std::string>> read_optional_text(const Statement& row, int index);
// Integer only; anything else is an error.
DbResult<std::int64_t> read_int64(const Statement& row, int index);
// Index of the result column called `name`, or an error naming it.
DbResult<int> column_named(const Statement& row, std::string_view name);

// How a list read treats the two ways a walk can go wrong.
struct ListRule {
    bool fail_on_step_error;  // false: a failure while stepping ends the list quietly
    bool fail_on_bad_row;     // false: a row its reader refuses is left out
};

// The lists the front end reads: unreadable rows left out, a failure part-way keeps what was read.
inline constexpr ListRule kLenientList{false, false};
// Reads that feed a rewrite of every row: a short or incomplete list would leave rows behind.
inline constexpr ListRule kEveryRow{true, true};
// Reads where an unreadable row cannot be acted on anyway, but a short walk must not pass as whole.
inline constexpr ListRule kWholeWalk{true, false};

// Steps `stmt` to its end, building one value per row with `read_row` (which returns DbResult<T>)
// for the rows that `admit` lets through (it sees the raw row first). A filter that can decide on
// a few columns thus never builds the rows it drops. `expected_rows`, when the caller knows about
// how many there are, spares a long list its regrowths.
template <typename T, typename Reader, typename Admit>
DbResult<std::vector<T>> collect_rows(Statement& stmt, Reader&& read_row, ListRule rule, Admit&& admit,
                                      std::size_t expected_rows = 0) {
    std::vector<T> out;
    out.reserve(expected_rows);
    for (;;) {
        auto more = stmt.step();
        if (!more) {
            if (rule.fail_on_step_error) return std::unexpected(more.error());
            break;
        }
        if (!*more) break;
        if (!admit(static_cast<const Statement&>(stmt))) continue;
        auto value = read_row(stmt);
        if (!value) {
            if (rule.fail_on_bad_row) return std::unexpected(value.error());
            continue;
        }
        out.push_back(std::move(*value));
    }
    return out;
}

template <typename T, typename Reader>
DbResult<std::vector<T>> collect_rows(Statement& stmt, Reader&& read_row, ListRule rule) {
    return collect_rows<T>(stmt, std::forward<Reader>(read_row), rule, [](const Statement&) { return true; });
}

}  // namespace tolvarium
