#pragma once
// The address the system browser opens for a browser sign-in: the backend's authorize endpoint
// with the provider, the loopback redirect (which carries the attempt's `state`) and the PKCE
// challenge.

#include <cstdint>
#include "cloud/client/backend_api.hpp"
#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

// The allow-listed provider name equal to `requested` ("google"), or none. The URL is built from
// the list's own text, never from what the caller sent.
std::optional<std::string_view> allowed_oauth_provider(std::string_view requested);

// "{base}/auth/v1/authorize?provider={provider}&redirect_to={redirect}&code_challenge={challenge}
// &code_challenge_method=S256", the redirect already percent-encoded: it decodes to
// "http://localhost:{port}/callback?state={state}". `base` is used exactly as given; `state` and
// `challenge` are URL-safe Base64 and need no encoding.
std::string build_authorize_url(std::string_view base, std::string_view provider, std::string_view challenge,
                                std::string_view state, std::uint16_t port);

// build_authorize_url on the origin of `backend`.
std::string backend_authorize_url(const BackendApi& backend, std::string_view provider, std::string_view challenge,
                                  std::string_view state, std::uint16_t port);

}  // namespace tolvarium
