#pragma once
// The one web context both windows share: persistent storage under the application-data folder
// (so local storage survives restarts and is the same in both windows) and the program's own
// URI scheme, which serves the embedded front end.

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

inline constexpr const char* kAppScheme = "tolvarium";

// "tolvarium://app/<page>"
std::string app_page_uri(std::string_view page);

// True for addresses of the program's own pages.
bool is_app_uri(std::string_view uri);

// Created on first use on the UI thread; lives for the process.
WebKitWebContext* shared_web_context();

}  // namespace tolvarium::gtk
