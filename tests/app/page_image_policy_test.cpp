// The image policy every page of the program carries: which addresses may serve its images, and
// that the policy reaches the page before anything in it loads.

#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"
#include "platform/config/embedded_assets.hpp"
#include "platform/config/page_image_policy.hpp"

namespace tolvarium {
namespace {

TEST(PageImagePolicy, OriginsOfConfiguredAddresses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://icons.example/s2/favicons", "https://icons.example"},
        {"http://127.0.0.1:5123/media", "http://127.0.0.1:5123"},
        {"HTTPS://Media.Example:8443?x=1", "https://media.example:8443"},
        {"https://user@evil.example/media", ""},
        {"https://a.example; script-src *", ""},
        {"https://a.example\" onload=\"x", ""},
        {"ftp://files.example", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(address_origin(url), origin) << url;
}

TEST(PageImagePolicy, AllowsOnlyTheOwnOriginAndTheMediaAddress) {
    EXPECT_EQ(page_image_policy("https://media.example/upload"), "img-src 'self' data: blob: https://media.example");
    EXPECT_EQ(page_image_policy("http://127.0.0.1:5123/media"), "img-src 'self' data: blob: http://127.0.0.1:5123");
    EXPECT_EQ(page_image_policy("not an address"), "img-src 'self' data: blob:");
    EXPECT_EQ(page_image_policy(""), "img-src 'self' data: blob:");
}

TEST(PageImagePolicy, ComesFirstInTheHead) {
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="img-src 'self'">)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<!doctype html><html><head><meta charset=\"utf-8\"><img src=x></head></html>",
         "<!doctype html><html><head>" + meta + "<meta charset=\"utf-8\"><img src=x></head></html>"},
        {"<HTML><HEAD lang=\"es\"><title>t</title></HEAD>", "<HTML><HEAD lang=\"es\">" + meta + "<title>t</title></HEAD>"},
        {"<header>no head</header>", meta + "<header>no head</header>"},
    };
    for (const auto& [html, expected] : cases) EXPECT_EQ(with_page_policy(html, "img-src 'self'"), expected) << html;
}

TEST(PageImagePolicy, EveryServedPageCarriesTheConfiguredPolicy) {
    testing::ScopedEnv icons("TOLVARIUM_FAVICON_URL", "https://icons.example/s2");
    testing::ScopedEnv media("TOLVARIUM_MEDIA_URL", "https://media.example/upload");
    for (const char* path : {"/", "/quick-access", "/index.html"}) {
        auto page = resolve_asset(path);
        ASSERT_TRUE(page) << path;
        ASSERT_TRUE(page->content_type.starts_with("text/html")) << path;
        // The icon service is configured, yet no page may load from it: the program serves the icons.
        EXPECT_NE(page->body.find(R"(content="img-src 'self' data: blob: https://media.example")"), std::string::npos)
            << path;
    }
}

}  // namespace
}  // namespace tolvarium
