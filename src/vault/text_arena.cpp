#include "vault/text_arena.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "support/crypto/wipe.hpp"

namespace tolvarium {
namespace {

// Zeroed blocks of kBlockSize between arenas. Without them, the dozen blocks of a long list go
// back to the system when it is dropped and the next list faults every page in again, which
// costs about as much as copying its texts. Bounded so that one very long list does not keep
// its size in memory for good; lists are built and dropped on different threads, hence the lock.
class BlockReserve {
public:
    // Room for every block it may keep, so that giving one back never allocates.
    BlockReserve() { blocks_.reserve(TextArena::kReservedBlocks); }

    std::unique_ptr<char[]> take() {
        std::lock_guard lock(mutex_);
        if (blocks_.empty()) return nullptr;
        auto block = std::move(blocks_.back());
        blocks_.pop_back();
        return block;
    }

    // Keeps `block` (already zeroed) when there is room; otherwise it is freed.
    void give(std::unique_ptr<char[]> block) noexcept {
        std::lock_guard lock(mutex_);
        if (blocks_.size() < TextArena::kReservedBlocks) blocks_.push_back(std::move(block));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> blocks_;
};

// Never destroyed: an arena released while the process exits still finds it.
BlockReserve& reserve() {
    static BlockReserve* const instance = new BlockReserve();
    return *instance;
}

}  // namespace

TextArena::~TextArena() { release(); }

TextArena::TextArena(TextArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      held_(std::exchange(other.held_, 0)) {
    other.blocks_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
    if (this != &other) {
        release();
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        next_ = std::exchange(other.next_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

void TextArena::release() noexcept {
    for (Block& block : blocks_) {
        wipe_bytes(block.bytes.get(), block.written);
        if (block.size == kBlockSize) reserve().give(std::move(block.bytes));
    }
    blocks_.clear();
    next_ = end_ = nullptr;
    held_ = 0;
}

char* TextArena::room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) {
        const std::size_t block = std::max(size, kBlockSize);
        std::unique_ptr<char[]> bytes = block == kBlockSize ? reserve().take() : nullptr;
        if (!bytes) bytes = std::make_unique_for_overwrite<char[]>(block);
        blocks_.push_back(Block{std::move(bytes), block, 0});
        next_ = blocks_.back().bytes.get();
        end_ = next_ + block;
    }
    Block& last = blocks_.back();
    last.written = std::max(last.written, static_cast<std::size_t>(next_ - last.bytes.get()) + size);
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
