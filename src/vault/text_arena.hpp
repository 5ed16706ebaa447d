#pragma once
// TextArena: many short texts written one after another into a few large blocks that never move,
// so that a view of a text stays valid for as long as the arena lives. A list of thousands of
// entries keeps its texts this way instead of in thousands of separately allocated strings.
//
// The texts are mostly decrypted fields, so every block is zeroed as the arena lets it go. The
// blocks of the usual size then wait, zeroed, in a small process-wide reserve for the next arena:
// a list asked for again takes pages already mapped instead of faulting in fresh ones.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tolvarium {

class TextArena {
public:
    TextArena() = default;
    // Zeroes what the blocks held and gives them back.
    ~TextArena();
    // A moved-from arena is empty.
    TextArena(TextArena&& other) noexcept;
    TextArena& operator=(TextArena&& other) noexcept;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // Room for up to `size` bytes of the next text, all in one block. The caller writes into it
    // and then calls commit with the bytes it used; until then the room is not yet a text.
    char* room(std::size_t size);
    // The text of the first `used` bytes of the room last asked for (`used` at most its size).
    std::string_view commit(std::size_t used);
    // A copy of `text`, held here.
    std::string_view copy(std::string_view text);

    // Bytes of text held.
    std::size_t size() const { return held_; }

    // Most blocks the process keeps in reserve between arenas, all zeroed.
    static constexpr std::size_t kReservedBlocks = 16;
    // The usual block's size: the only size kept in reserve.
    static constexpr std::size_t kBlockSize = 256 * 1024;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
        std::size_t written;  // how far any room handed out in it reached: what must be zeroed
    };
    void release() noexcept;

    std::vector<Block> blocks_;
    char* next_ = nullptr;  // the first free byte of the last block
    char* end_ = nullptr;   // one past the last block's end
    std::size_t held_ = 0;
};

}  // namespace tolvarium
