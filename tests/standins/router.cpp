#include "router.hpp"

#include "http_reply.hpp"

namespace tolvarium::standins {

void Router::add(std::string method, const std::string& pattern, RouteHandler handler) {
    routes_.push_back({std::move(method), std::regex(pattern), std::move(handler)});
}

Router::Outcome Router::dispatch(ServiceState& state, const httplib::Request& req, httplib::Response& res) const {
    const std::string path = raw_path(req);
    // HEAD is answered like GET, as the real services do.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool path_known = false;
    for (const auto& route : routes_) {
        std::smatch match;
        if (!std::regex_match(path, match, route.pattern)) continue;
        path_known = true;
        if (route.method != method) continue;
        Captures captures;
        for (std::size_t i = 1; i < match.size(); ++i) captures.push_back(percent_decode(match[i].str()));
        route.handler(state, req, res, captures);
        return Outcome::handled;
    }
    return path_known ? Outcome::method_not_allowed : Outcome::not_found;
}

}  // namespace tolvarium::standins
