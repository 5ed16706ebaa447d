#include "browser_ext/cross_origin.hpp"

namespace tolvarium {
namespace {

constexpr const char* kVary = "origin, access-control-request-method, access-control-request-headers";

void replace_header(httplib::Response& response, const char* name, const char* value) {
    response.headers.erase(name);
    response.set_header(name, value);
}

}  // namespace

void add_preflight_headers(httplib::Response& response) {
    replace_header(response, "access-control-allow-origin", "*");
    replace_header(response, "access-control-allow-methods", "*");
    replace_header(response, "access-control-allow-headers", "*");
    replace_header(response, "vary", kVary);
}

void add_cross_origin_headers(httplib::Response& response) {
    replace_header(response, "access-control-allow-origin", "*");
    replace_header(response, "access-control-expose-headers", "*");
    replace_header(response, "vary", kVary);
}

}  // namespace tolvarium
