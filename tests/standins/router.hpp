#pragma once
// The stand-ins' own routing table: method, a path pattern (ECMAScript regex over the raw path,
// anchored), and a handler that gets the captures. Kept apart from the HTTP server's own
// routing so that unknown paths and methods answer in each service's own shape.

#include "service_state.hpp"

#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace tolvarium::standins {

using Captures = std::vector<std::string>;
using RouteHandler =
    std::function<void(ServiceState&, const httplib::Request&, httplib::Response&, const Captures&)>;

class Router {
public:
    enum class Outcome { handled, method_not_allowed, not_found };

    void add(std::string method, const std::string& pattern, RouteHandler handler);
    Outcome dispatch(ServiceState& state, const httplib::Request& req, httplib::Response& res) const;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

// Each service adds its routes.
void add_auth_routes(Router& router);
void add_auth_factor_routes(Router& router);
void add_auth_oauth_routes(Router& router);
void add_rest_routes(Router& router);
void add_worker_routes(Router& router);
void add_invite_page_routes(Router& router);
void add_media_routes(Router& router);
void add_pwned_routes(Router& router);
void add_share_routes(Router& router);
void add_favicon_routes(Router& router);
void add_feed_routes(Router& router);
void add_test_routes(Router& router);

}  // namespace tolvarium::standins
