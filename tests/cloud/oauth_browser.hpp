#pragma once
// A scripted browser for the browser sign-in: plain HTTP requests that follow redirects the way
// a browser does, across origins (the stand-ins' authorize endpoint sends it on to the loopback
// callback at "localhost").

#include <string>

namespace tolvarium::testing {

struct BrowserVisit {
    int status = 0;    // of the last page; 0 when a page could not be reached
    std::string body;  // of the last page
    std::string url;   // the last address visited
};

// GET `url` (any method), following up to ten redirects.
BrowserVisit browse(const std::string& url, const std::string& method = "GET");

// Through the stand-ins' consent page: opens `authorize_url`, reads the attempt from the page's
// form and sends the form with `email` and the decision "allow" (or "deny").
BrowserVisit consent_as(const std::string& authorize_url, const std::string& email, bool allow = true);

// The value of `key` in `url`'s query, percent-decoded; "" when absent.
std::string query_value_of(const std::string& url, const std::string& key);

// The port named in `url`'s redirect_to (the authorize URL's loopback callback).
int callback_port_of(const std::string& authorize_url);

}  // namespace tolvarium::testing
