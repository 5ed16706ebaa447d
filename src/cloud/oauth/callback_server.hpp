#pragma once
// The loopback HTTP server that receives the browser's return from the provider, one per
// sign-in attempt: 127.0.0.1 at a port the system picks, one route, GET /callback
// (callback_handler.hpp). Every other path answers 404 and every other method on /callback 405
// (HEAD included, so a link prefetch cannot complete a sign-in), both with an empty body and
// without changing anything.
//
// The server stops `shutdown_grace` after the first announced callback of any attempt (a newer
// attempt's callback also stops an older server), or `shutdown_grace` after `server_max_wait`
// when none comes; a callback refused for its state does not count. It owns nothing but its
// listener and a reference to the shared state, runs detached, and is bounded like the other
// loopback services: a bounded number of connections served at once, a connection that stays
// silent let go after a second, short read times, small requests. So a flood of idle
// connections from another local program delays the browser's callback by seconds at most.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "cloud/oauth/oauth_shared.hpp"

namespace tolvarium {

// Binds the listener and starts serving for the attempt whose state is `state`. Answers the
// port, or "No se pudo reservar un puerto para OAuth: {system text}" (nothing started).
std::expected<std::uint16_t, std::string> start_oauth_callback_server(std::shared_ptr<OAuthShared> shared,
                                                                      std::string state);

}  // namespace tolvarium
