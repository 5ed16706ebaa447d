#include "platform/gtk/small_piece_stream.hpp"

#include <algorithm>

namespace tolvarium::gtk {
namespace {

struct SmallPieceStream {
    GMemoryInputStream parent;
    std::size_t piece_bytes;
};

struct SmallPieceStreamClass {
    GMemoryInputStreamClass parent_class;
};

// The memory stream's own read, which this one calls with the count cut down.
GInputStreamClass* g_memory_class = nullptr;

gssize read_piece(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    const std::size_t piece = reinterpret_cast<SmallPieceStream*>(stream)->piece_bytes;
    return g_memory_class->read_fn(stream, buffer, std::min<gsize>(count, piece), cancellable, error);
}

void class_init(gpointer klass, gpointer) {
    g_memory_class = G_INPUT_STREAM_CLASS(g_type_class_peek_parent(klass));
    // A pollable memory stream's non-blocking read (the one WebKit's asynchronous reads end up in)
    // calls the class's read, so replacing it covers every way of reading.
    G_INPUT_STREAM_CLASS(klass)->read_fn = read_piece;
}

GType small_piece_stream_type() {
    static const GType type = g_type_register_static_simple(
        G_TYPE_MEMORY_INPUT_STREAM, "TolvariumSmallPieceStream", sizeof(SmallPieceStreamClass), class_init,
        sizeof(SmallPieceStream), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

GInputStream* small_piece_memory_stream_new(std::size_t piece_bytes) {
    auto* stream = static_cast<SmallPieceStream*>(g_object_new(small_piece_stream_type(), nullptr));
    stream->piece_bytes = std::max<std::size_t>(piece_bytes, 1);
    return G_INPUT_STREAM(stream);
}

}  // namespace tolvarium::gtk
