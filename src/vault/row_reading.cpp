#include "vault/row_reading.hpp"

#include <fmt/format.h>

namespace tolvarium {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

DbError wrong_type(const Statement& row, int index) {
    return DbError{SQLITE_MISMATCH, fmt::format("Invalid column type {} at index: {}, name: {}",
                                                type_name(row.column_type(index)), index, row.column_name(index))};
}

}  // namespace

DbResult<std::string> read_text(const Statement& row, int index) {
    if (auto text = row.column_text(index)) return std::move(*text);
    return std::unexpected(wrong_type(row, index));
}

DbResult<std::optional<std::string>> read_optional_text(const Statement& row, int index) {
    if (row.column_type(index) == SQLITE_NULL) return std::optional<std::string>();
    if (auto text = row.column_text(index)) return std::optional<std::string>(std::move(*text));
    return std::unexpected(wrong_type(row, index));
}

DbResult<std::int64_t> read_int64(const Statement& row, int index) {
    if (auto value = row.column_int64(index)) return *value;
    return std::unexpected(wrong_type(row, index));
}

DbResult<int> column_named(const Statement& row, std::string_view name) {
    if (auto index = row.column_index(name)) return *index;
    return std::unexpected(DbError{SQLITE_RANGE, fmt::format("Invalid column name: {}", name)});
}

}  // namespace tolvarium
