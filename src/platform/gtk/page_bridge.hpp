#pragma once
// The page's line to the native side, over a WebKit script-message handler.
//
// The page posts the JSON text {"id": N, "cmd": NAME, "args": {...}} to the handler "tolvarium".
// Everything coming back (replies {"id", "ok", "value"|"error"} and events {"event", "payload"})
// is one JSON text handed to window.__TOLVARIUM_IPC__.receive as a call argument, never spliced
// into script text. A large reply comes as the notice {"id", "body": NAME} instead, and the page
// fetches the reply itself ({"ok", "value"|"error"}) from tolvarium://app/__reply/NAME; the page
// delivers whatever arrives after such a notice only once that reply is in, so the order of
// replies and events stays the order in which they were sent. A call whose reply the page wants
// read as a body from the start (the main list) may instead be fetched: a POST to
// tolvarium://app/__call whose body is the same JSON text, answered with the reply as the
// response body ({"ok", "value"|"error"}), so the reply streams to the page as soon as it is
// written, without a notice and a second request; such a reply is not ordered with the events.
// A page script run at document start tells the page its window label
// (window.__TOLVARIUM__). Requests from any page that is not one of the program's own are
// refused.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

#include "platform/ipc.hpp"

namespace tolvarium::gtk {

inline constexpr const char* kMessageHandlerName = "tolvarium";
// The path a page POSTs a fetched call to.
inline constexpr std::string_view kFetchedCallPath = "/__call";

// Called on the UI thread for each accepted request.
using RequestSink = std::function<void(IpcRequest request)>;
// Runs a task on the UI thread; false once the loop has ended.
using UiPoster = std::function<bool(std::function<void()>)>;

// Installs the handler and the page script on `view`. `window` is reported as the caller of
// every request.
void attach_page_bridge(WebKitWebView* view, const std::string& label, std::weak_ptr<Window> window,
                        RequestSink sink, UiPoster post_to_ui);

// Serves the request when its path is kFetchedCallPath: a POST of a page that has a bridge is
// handed to that bridge's sink as a request from its window, and its reply becomes the response
// body; any other caller is refused. False, untouched, for every other path. UI thread only.
bool serve_fetched_call(WebKitURISchemeRequest* request);

// Hands one envelope (JSON text) to the page of `view`. UI thread only.
void send_envelope(WebKitWebView* view, const std::string& envelope_json);

// The envelope of an application event.
std::string event_envelope(const std::string& event, const std::string& payload_json);
// The envelope of one message on a page's channel.
std::string channel_envelope(std::int64_t channel, const std::string& message_json);

}  // namespace tolvarium::gtk
