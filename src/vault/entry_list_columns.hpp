#pragma once
// The main list as columns: {"columns":{"id":[...],"title":[...],...}}, each member's name once
// with its values for every entry in the list's order, the members in the order and with the
// values of write_json's objects for the same list. A page turns it back into those objects; it
// is about two thirds of their text and parses faster, since each column is a list of values of
// one kind.

#include "support/json_writer.hpp"
#include "vault/entry_list.hpp"

namespace tolvarium {

void write_json_columns(JsonWriter& out, const EntryList& list);

}  // namespace tolvarium
