#pragma once
// Files the pages save through the web view's download (a temporary link to a blob of their own):
// the user picks where each one goes in a save dialog that offers the page's file name; a
// cancelled dialog cancels the download. Every saved file is readable by the user alone (0600). Downloads of anything but the program's own blobs never
// start (gtk_window.cpp refuses those navigations).

#include <string_view>
#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

// True for "blob:" followed by an address of the program's own pages.
bool is_app_blob_uri(std::string_view uri);

// Asks for the destination of every download of `context`. Call once, on the UI thread.
void ask_download_destinations(WebKitWebContext* context);

}  // namespace tolvarium::gtk
