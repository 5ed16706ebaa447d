#pragma once
// BackendClient: the backend origin, its anonymous key and an HTTP client whose time-out is
// backend_timeout() (30 s unless the environment shortens it). Each command, background pass and
// token refresh builds its own and drops it afterwards; it holds no mutable state and is never
// shared. Code outside this folder asks the backend through BackendApi (backend_api.hpp), which
// spells every endpoint's address; the client only carries requests.
//
// Requests: url + "/auth/v1" + path (account API) or url + "/rest/v1" + path (table API), the
// path (with its query) appended unchanged; headers `apikey`, `Content-Type: application/json`
// (on every method), and `Authorization: Bearer {token}` only when a token is given. Redirects
// are not followed, so neither key nor token reaches another host.
//
// Every reply is kept up to a bound (kDefaultReplyLimit, 4 MiB; kListingReplyLimit for the one
// reply that may be larger, a page of the sync listing): a longer one fails as a Server error
// without being read further.
//
// Nobody may hold the Vault lock while a request of this client is on its way.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/backend_settings.hpp"
#include "cloud/client/backend_timeout.hpp"
#include "support/http/http_client.hpp"
#include "cloud/client/cloud_error.hpp"

namespace tolvarium {

// A page of the entry listing holds up to a thousand encrypted entries, each with its notes and
// custom fields: the one reply allowed past the default bound.
inline constexpr std::size_t kListingReplyLimit = std::size_t{16} << 20;

class BackendClient {
public:
    // TOLVARIUM_SUPABASE_URL and TOLVARIUM_SUPABASE_ANON_KEY, read at every call; a variable that
    // is unset or not valid UTF-8 gives the built-in value, a set but empty one is used as is.
    static BackendClient create(std::chrono::milliseconds timeout = backend_timeout());

    BackendClient(std::string url, std::string anon_key, std::chrono::milliseconds timeout = backend_timeout());

    const std::string& url() const { return url_; }
    const std::string& anon_key() const { return anon_key_; }

    // apikey, Content-Type, and Authorization when a token is given, in this order.
    std::vector<HttpHeader> headers(std::optional<std::string_view> access_token) const;

    std::string auth_url(std::string_view path) const { return url_ + "/auth/v1" + std::string(path); }
    std::string rest_url(std::string_view path) const { return url_ + "/rest/v1" + std::string(path); }

    // Sends with the standard headers (then `extra`) and the body's JSON text. A reply of any
    // status is a success here; a request that got no reply, or whose reply passed
    // `reply_limit`, is CloudError::from_transport.
    CloudResult<HttpResponse> send(HttpMethod method, const std::string& url, std::optional<std::string_view> access_token,
                                   const std::optional<nlohmann::json>& body = std::nullopt,
                                   const std::vector<HttpHeader>& extra = {},
                                   std::size_t reply_limit = kDefaultReplyLimit) const;

private:
    std::string url_;
    std::string anon_key_;
    HttpClient http_;
};

// The reply when its status is 2xx; otherwise map_backend_error with `action_label`.
CloudResult<HttpResponse> require_success(CloudResult<HttpResponse> reply, std::string_view action_label);
// The same for a request of the table API: map_table_error.
CloudResult<HttpResponse> require_table_success(CloudResult<HttpResponse> reply, std::string_view action_label);

}  // namespace tolvarium
