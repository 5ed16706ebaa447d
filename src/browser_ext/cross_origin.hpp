#pragma once
// The cross-origin answers of the extension service. The extension calls from its own origin,
// so every answer allows any origin; no credentials are ever allowed (the token travels in a
// header), and the request's origin is not looked at.

#include <httplib.h>

namespace tolvarium {

// OPTIONS on any path: allow-origin, allow-methods and allow-headers "*", plus the vary list.
void add_preflight_headers(httplib::Response& response);

// Every other answer, refusals included: allow-origin "*", expose-headers "*", the vary list.
void add_cross_origin_headers(httplib::Response& response);

}  // namespace tolvarium
