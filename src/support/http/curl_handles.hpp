#pragma once
// Owning wrappers of libcurl's easy handle and header list, released when they go out of scope.

#include <curl/curl.h>

#include <memory>

namespace tolvarium {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new easy handle (libcurl's global set-up done once per process first); null when libcurl
// cannot make one.
CurlEasy make_curl_easy();

}  // namespace tolvarium
