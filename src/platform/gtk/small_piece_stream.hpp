#pragma once
// A memory input stream that hands out at most a few kilobytes per read.
//
// WebKit reads the response body of a custom scheme 8 KiB at a time and sends each piece to the
// web process as one message. A message of more than 4 KiB travels in a shared-memory region of
// its own, which is created, sized, mapped, filled, passed, mapped again and dropped for every
// message: for a reply of megabytes that, not the bytes, is most of the transfer. A message below
// that size carries its piece inside itself. So bodies are read through this stream, in pieces
// that keep each message below the limit (kSmallPieceBytes leaves room for the message's own
// header); only the speed depends on the limit, never what arrives.
//
// The stream is a GMemoryInputStream in every other way (pollable, so WebKit's reads complete on
// the loop without a thread), and like one it is used from one thread at a time.

#include <cstddef>
#include <gio/gio.h>

namespace tolvarium::gtk {

inline constexpr std::size_t kSmallPieceBytes = 3584;

// A new, empty stream (add data with g_memory_input_stream_add_bytes) whose reads answer at most
// `piece_bytes` bytes (at least 1). The caller owns the returned reference.
GInputStream* small_piece_memory_stream_new(std::size_t piece_bytes = kSmallPieceBytes);

}  // namespace tolvarium::gtk
