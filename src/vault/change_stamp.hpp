#pragma once
// The client time a local change of an entry is stamped with: the later of now and one tick
// (1 µs) past the entry's previous stamp. A change is therefore always later than the version it
// was made on, also on a device whose clock is behind the one that wrote that version, so the
// sync pass never takes the older copy over it. A tick of a microsecond survives a backend that
// keeps times to the microsecond.
//
// Every connection of the program can use it in SQL as stamp_after(previous[, now]).

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace tolvarium {

// `previous` that is absent or no valid time with an offset counts as long past. `now` is the
// program's time unless given (a statement that also writes now elsewhere gives the same text).
std::string stamp_after(std::optional<std::string_view> previous, std::optional<std::string_view> now = std::nullopt);

// Makes stamp_after(previous) and stamp_after(previous, now) callable in the connection's SQL;
// answers SQLite's result code.
int register_change_stamp(sqlite3* db);

}  // namespace tolvarium
