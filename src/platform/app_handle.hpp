#pragma once
// The process-wide application handle: filled once by set-up, read by code that sends
// application events without being inside a command (the expiry of a cloud session). While it
// is empty such events are not sent.

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/app.hpp"

namespace tolvarium {

// Fills the slot with `app`; false (and nothing changes) when it is already filled.
bool store_app_handle(App& app);
// The stored application, or null.
App* app_handle();
// Empties the slot when it holds `app`: called when that application has ended, so the slot
// never points at an application that no longer exists.
void release_app_handle(App& app);

// Sends the event to every window through the stored application; fails with
// "application handle not set" while the slot is empty.
PlatformResult emit_app_event(std::string_view event, const nlohmann::json& payload);

}  // namespace tolvarium
