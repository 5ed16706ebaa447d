#pragma once
// The page's line to the native side, over a WebKit script-message handler with replies.
//
// The page posts one JSON text {"cmd": NAME, "args": {...}} to the handler "tolvarium" and gets
// back, as the promise's value, one JSON text {"ok": true, "value": RESULT} or
// {"ok": false, "error": TEXT}. Events reach the page as calls of
// window.__TOLVARIUM_NATIVE__.emit(event, payloadJsonText) with both passed as arguments, never
// spliced into script text. Requests from any page that is not one of the program's own are
// refused.

#include <functional>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

#include "platform/ipc.hpp"

namespace tolvarium::gtk {

inline constexpr const char* kMessageHandlerName = "tolvarium";

// Called on the UI thread for each accepted request.
using RequestSink = std::function<void(IpcRequest request)>;

// Installs the handler and the page script on `view`'s content manager. `window` is the calling
// window reported with every request; `post_to_ui` runs a task on the UI thread.
void attach_page_bridge(WebKitWebView* view, const std::string& label, std::weak_ptr<Window> window,
                        RequestSink sink, std::function<bool(std::function<void()>)> post_to_ui);

// Delivers an application event to the page of `view` (UI thread only).
void send_page_event(WebKitWebView* view, const std::string& event, const std::string& payload_json);

}  // namespace tolvarium::gtk
