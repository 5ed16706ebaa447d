#pragma once
// The one web context both windows share: persistent storage under the application-data folder
// (so local storage survives restarts and is the same in both windows) and the program's own
// URI scheme, which serves the embedded front end.

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

inline constexpr const char* kAppScheme = "tolvarium";

// How often the web process measures its own footprint against its memory limit (the engine's
// default is 30 s; see shared_web_context).
inline constexpr double kWebProcessFootprintCheckSeconds = 300;

// "tolvarium://app/<page>"
std::string app_page_uri(std::string_view page);

// Loads `page` (an asset of the embedded front end) into `view` at its app address. An HTML page
// is handed over with that address instead of being asked for through the scheme, which spares
// the first frame a round trip through the network process; its scripts and styles still come
// through the scheme, from the same origin.
void load_app_page(WebKitWebView* view, std::string_view page);

// True for addresses of the program's own pages.
bool is_app_uri(std::string_view uri);

// Created on first use on the UI thread; lives for the process.
WebKitWebContext* shared_web_context();

}  // namespace tolvarium::gtk
