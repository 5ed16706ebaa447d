#include "vault/text_arena.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvarium {
namespace {

// Large enough that a list of thousands of entries takes a few dozen blocks, small enough that a
// short list does not hold much it never uses.
constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace

TextArena::TextArena(TextArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      held_(std::exchange(other.held_, 0)) {
    other.blocks_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        next_ = std::exchange(other.next_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

char* TextArena::room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) {
        const std::size_t block = std::max(size, kBlockSize);
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(block), block});
        next_ = blocks_.back().bytes.get();
        end_ = next_ + block;
    }
    return next_;
}

std::string_view TextArena::commit(std::size_t used) {
    const std::string_view text(next_, used);
    next_ += used;
    held_ += used;
    return text;
}

std::string_view TextArena::copy(std::string_view text) {
    if (text.empty()) return {};
    std::memcpy(room(text.size()), text.data(), text.size());
    return commit(text.size());
}

}  // namespace tolvarium
