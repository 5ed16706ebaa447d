// The search index and the list's columns hold decrypted texts: whatever they let go must be
// overwritten first, when the index is filled anew as when the vault locks, and when a column
// outgrows its storage while it is written. Watched at the allocator: every block given back
// while the watch is on is searched for a note's text before it is freed.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vault/entry_list.hpp"
#include "vault/entry_list_columns.hpp"
#include "vault/entry_search_index.hpp"
#include "vault/text_arena.hpp"

namespace {

std::atomic<bool> watching{false};
std::atomic<int> freed_holding_the_note{0};
constexpr char kNote[] = "la nota secreta: la caja fuerte abre con 4471";

void look_into(void* block) {
    if (block == nullptr || !watching.load()) return;
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, kNote, sizeof kNote - 1) != nullptr) ++freed_holding_the_note;
}

}  // namespace

// The whole binary's allocations go through these while it runs; only blocks freed while the
// watch is on are looked into.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The no-throw forms too (the library's temporary buffers use them): a block they hand out is
// freed by the delete above, so it must come from the same malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block) noexcept {
    look_into(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

namespace tolvarium {
namespace {

// A whole list of `count` entries, each with the note (or another text) in each searched field.
EntryList list_of(int count, const std::string& text) {
    TextArena texts;
    std::vector<ListedEntry> listed;
    for (int i = 0; i < count; ++i) {
        ListedEntry row;
        row.id = i + 1;
        row.title = texts.copy(text + " title " + std::to_string(i));
        row.username = texts.copy(text + " user");
        row.url = texts.copy(text + " url");
        row.notes = texts.copy(text);
        row.tags = texts.copy(text + " tags");
        listed.push_back(row);
    }
    return EntryList::by_title(std::move(texts), std::move(listed));
}

TEST(EntrySearchIndexMemory, TheTextsItReplacesOrDropsAreOverwrittenBeforeTheyAreFreed) {
    const std::pair<const char*, bool> ways[] = {{"filled anew", true}, {"cleared at the lock", false}};
    for (const auto& [way, refill] : ways) {
        EntrySearchIndex index;
        index.fill("stamp-1", list_of(20, kNote));
        ASSERT_EQ(index.ids_matching("stamp-1", "caja fuerte")->size(), 20u) << way;
        const EntryList other = list_of(20, "otro texto cualquiera, bastante largo");

        freed_holding_the_note = 0;
        watching = true;
        if (refill) {
            index.fill("stamp-2", other);
        } else {
            index.clear();
        }
        watching = false;
        EXPECT_EQ(freed_holding_the_note.load(), 0) << way << ": blocks freed with the note still in them";
        EXPECT_EQ(index.ids_matching("stamp-2", "caja fuerte").value_or(std::vector<std::int64_t>{}).size(), 0u) << way;
    }
}

// Columns sized from their first entries, then made to grow far past that by longer notes (and
// a list of each size written in turn): no storage a column leaves holds the note.
TEST(EntryListColumnsMemory, StorageAColumnOutgrowsIsOverwrittenBeforeItIsFreed) {
    for (const int entries : {300, 3000, 600}) {
        TextArena texts;
        std::vector<ListedEntry> listed;
        for (int i = 0; i < entries; ++i) {
            ListedEntry row;
            row.id = i + 1;
            row.title = texts.copy("entrada " + std::to_string(i));
            std::string note = i < 260 ? std::string("corta") : std::string(kNote);
            if (i >= 260) note += std::string(static_cast<std::size_t>(i % 7) * 40, '.');
            row.notes = texts.copy(note);
            listed.push_back(row);
        }
        const EntryList list = EntryList::by_title(std::move(texts), std::move(listed));
        std::string text;
        JsonWriter out(text);
        freed_holding_the_note = 0;
        watching = true;
        write_json_columns(out, list);
        watching = false;
        EXPECT_EQ(freed_holding_the_note.load(), 0) << entries << " entries: blocks freed with the note still in them";
        EXPECT_NE(text.find(kNote), std::string::npos);
        std::fill(text.begin(), text.end(), '\0');
    }
}

}  // namespace
}  // namespace tolvarium
