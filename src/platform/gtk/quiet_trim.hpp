#pragma once
// Gives the allocator's free pages back once the page's replies have quieted.
//
// Opening a large vault runs a burst of commands (the whole list, its search texts, the health
// report over every password) whose replies and working copies are freed once answered, but the
// allocator keeps those pages mapped for the life of the process: some ten megabytes at 10 000
// entries. Every reply re-arms a short timer; when it fires, with no reply since, the free pages
// go back. An idle window sends no reply, so it never wakes for this.
//
// UI thread only.

namespace tolvarium::gtk {

// Called after each reply to the page: the trim runs once no reply came for a short while.
void trim_once_quiet();

}  // namespace tolvarium::gtk
