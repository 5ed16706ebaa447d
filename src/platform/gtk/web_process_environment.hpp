#pragma once
// Variables this process sets in its own environment so that the web processes it starts inherit
// them (how their script engine and allocator run). The programs it opens for the user (the
// browser for a link, the file manager) inherit the same environment, and a browser built on the
// same engine would run with those settings too: they are taken out of what those programs get.

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.hpp"

namespace tolvarium::gtk {

// Sets `name` to `value` for the web processes started from now on, unless it is already set (a
// value someone chose, to compare, is left as it is and passed on as before). Changes the
// environment: call it before any other thread runs.
void set_for_web_processes(const char* name, const char* value);

// A launch context for the user's own programs: their environment lacks every variable
// set_for_web_processes set.
GObjectPtr<GAppLaunchContext> user_program_launch_context();

}  // namespace tolvarium::gtk
