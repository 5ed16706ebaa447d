#pragma once
// How much freed memory the web processes' C allocator keeps. glibc raises its trim threshold to
// twice the largest block it has handed back to the system, so once a web process has freed one
// large buffer the top of its heap keeps megabytes of freed memory for good (about 3 MB once the
// sign-in screen is drawn). A fixed threshold, given through glibc's own variable (read by every
// process as it starts), keeps at most 1 MiB there; blocks over 128 KiB then always come from
// the system and go back to it when freed. A value someone set, to compare, is left as it is.

namespace tolvarium::gtk {

inline constexpr const char* kHeapTrimVariable = "MALLOC_TRIM_THRESHOLD_";
inline constexpr const char* kWebProcessHeapTrim = "1048576";

// Sets the variable for the web processes started from now on, when it is unset. This process's
// own allocator read its settings when it started and keeps them. Changes the environment: call
// it before any other thread runs.
void choose_heap_trim_for_web_processes();

}  // namespace tolvarium::gtk
