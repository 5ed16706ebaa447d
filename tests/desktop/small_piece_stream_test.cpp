#include "platform/gtk/small_piece_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace tolvarium::gtk {
namespace {

// Text that differs at every position, so a lost, doubled or reordered piece shows.
std::string varied(std::size_t length, unsigned seed) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i * 7 + seed + i / 26) % 26));
    return text;
}

GObjectPtr<GInputStream> stream_of(const std::vector<std::string>& parts, std::size_t piece) {
    GObjectPtr<GInputStream> stream(small_piece_memory_stream_new(piece));
    for (const std::string& part : parts) {
        GBytes* bytes = g_bytes_new(part.data(), part.size());
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes);
        g_bytes_unref(bytes);
    }
    return stream;
}

// Reads as WebKit does: asynchronously, asking for 8 KiB each time, on a loop of its own.
struct AsyncReading {
    GInputStream* stream;
    GMainLoop* loop;
    std::vector<gssize> counts;
    std::string read;
    char buffer[8192];
};

void read_next(AsyncReading& reading);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto& reading = *static_cast<AsyncReading*>(data);
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    reading.counts.push_back(count);
    if (count <= 0) return g_main_loop_quit(reading.loop);
    reading.read.append(reading.buffer, static_cast<std::size_t>(count));
    read_next(reading);
}

void read_next(AsyncReading& reading) {
    g_input_stream_read_async(reading.stream, reading.buffer, sizeof reading.buffer, G_PRIORITY_DEFAULT, nullptr,
                              on_read, &reading);
}

// A read of 8 KiB answers no more than one piece, and the pieces, in order, are the bytes given,
// also across the boundaries of the parts they were added in; a short read comes only at the end.
TEST(SmallPieceStream, AsynchronousReadsAnswerSmallPiecesThatMakeUpTheBody) {
    const std::vector<std::string> parts = {"{\"ok\":true,\"value\":", varied(20000, 1), varied(5000, 2), "}"};
    std::string whole;
    for (const auto& part : parts) whole += part;
    auto stream = stream_of(parts, kSmallPieceBytes);
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    AsyncReading reading{stream.get(), loop, {}, {}, {}};
    read_next(reading);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    EXPECT_EQ(reading.read, whole);
    ASSERT_GE(reading.counts.size(), 2u);
    EXPECT_EQ(reading.counts.back(), 0) << "the end of the body";
    for (std::size_t i = 0; i + 2 < reading.counts.size(); ++i) {
        EXPECT_EQ(reading.counts[i], static_cast<gssize>(kSmallPieceBytes)) << "read " << i;
    }
    EXPECT_LE(reading.counts[reading.counts.size() - 2], static_cast<gssize>(kSmallPieceBytes));
}

// Blocking reads are cut the same way, whatever the piece size asked for; a size of 0 still
// makes progress.
TEST(SmallPieceStream, BlockingReadsAreCutToThePieceSize) {
    const std::string body = varied(10000, 3);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, kSmallPieceBytes, std::size_t{20000}}) {
        auto stream = stream_of({body}, piece);
        char buffer[8192];
        const gssize first = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
        EXPECT_EQ(first, static_cast<gssize>(std::min<std::size_t>(piece, sizeof buffer))) << piece;
    }
    auto zero = stream_of({body}, 0);
    char byte = 0;
    EXPECT_EQ(g_input_stream_read(zero.get(), &byte, 8, nullptr, nullptr), 1);
    EXPECT_EQ(byte, body[0]);
}

}  // namespace
}  // namespace tolvarium::gtk
