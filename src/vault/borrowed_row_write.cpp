#include "vault/borrowed_row_write.hpp"

namespace tolvarium {

DbResult<void> run_with_borrowed_texts(Statement& stmt, std::span<const std::string_view> texts) {
    DbResult<void> r;
    for (std::size_t i = 0; i < texts.size() && r; ++i) r = stmt.bind_borrowed(static_cast<int>(i) + 1, texts[i]);
    if (r) r = stmt.run();
    stmt.reset();
    return r;
}

}  // namespace tolvarium
