#include "vault/stored_field.hpp"

#include "vault/entry.hpp"

namespace tolvarium {

bool is_clear_by_design(std::string_view stored, StoredColumn column) {
    return stored.empty() || (column == StoredColumn::CustomFields && stored == kNoCustomFields);
}

std::expected<std::string, std::string> read_stored_field(FieldCipher& cipher, std::string_view stored,
                                                          StoredColumn column) {
    if (is_clear_by_design(stored, column)) return std::string(stored);
    return cipher.decrypt(stored);
}

}  // namespace tolvarium
