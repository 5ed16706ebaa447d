#include "platform/session_icons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace tolvarium {
namespace {

std::string png_of(std::size_t bytes) {
    std::string body = "\x89PNG\r\n\x1a\n";
    body.resize(bytes, 'p');
    return body;
}

// A service in memory: what it answers per address, and every address it was asked.
struct FakeService {
    std::function<std::optional<EntryIconImage>(const std::string&)> answer = [](const std::string&) {
        return std::optional<EntryIconImage>(EntryIconImage{"image/png", png_of(16)});
    };
    std::vector<std::string> asked;
    // Fetches run when the test says, so that asks can overlap one on its way.
    std::vector<std::function<void()>> queued;
    bool run_at_once = true;

    SessionIcons icons(std::string base = "https://icons.example/s2/favicons") {
        return SessionIcons(
            std::move(base),
            [this](const std::string& url) {
                asked.push_back(url);
                return answer(url);
            },
            [this](std::function<void()> work) {
                if (run_at_once) return work();
                queued.push_back(std::move(work));
            });
    }
};

std::optional<EntryIconImage> ask(SessionIcons& icons, std::string_view host, int size) {
    std::optional<EntryIconImage> got;
    bool answered = false;
    icons.get(host, size, [&](std::optional<EntryIconImage> icon) {
        got = std::move(icon);
        answered = true;
    });
    EXPECT_TRUE(answered);
    return got;
}

TEST(SessionIcons, AnIconFetchedOnceIsServedAgainWithoutAskingTheServiceAndANewHostIsAsked) {
    FakeService service;
    auto icons = service.icons();
    for (int round = 0; round < 3; ++round) {
        auto icon = ask(icons, "mail.example.com", 24);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->body, png_of(16));
    }
    EXPECT_TRUE(ask(icons, "MAIL.Example.com", 24));
    EXPECT_TRUE(ask(icons, "mail.example.com", 48));
    EXPECT_TRUE(ask(icons, "bank.example", 24));
    EXPECT_EQ(service.asked, (std::vector<std::string>{
                                 "https://icons.example/s2/favicons?domain=mail.example.com&sz=24",
                                 "https://icons.example/s2/favicons?domain=mail.example.com&sz=48",
                                 "https://icons.example/s2/favicons?domain=bank.example&sz=24",
                             }));
}

TEST(SessionIcons, AsksWhileOneIsOnItsWayShareIt) {
    FakeService service;
    service.run_at_once = false;
    auto icons = service.icons();
    int answers = 0;
    for (int i = 0; i < 4; ++i) icons.get("a.example", 24, [&](std::optional<EntryIconImage> icon) { answers += icon ? 1 : 0; });
    ASSERT_EQ(service.queued.size(), 1u);
    EXPECT_EQ(answers, 0);
    service.queued.front()();
    EXPECT_EQ(answers, 4);
    EXPECT_EQ(service.asked.size(), 1u);
}

TEST(SessionIcons, WhatIsNoImageIsNeitherServedNorKeptSoTheNextAskTriesAgain) {
    const std::pair<const char*, std::optional<EntryIconImage>> answers[] = {
        {"no answer", std::nullopt},
        {"a page", EntryIconImage{"text/html; charset=utf-8", "<script>alert(1)</script>"}},
        {"a drawing that can hold script", EntryIconImage{"image/svg+xml", "<svg/>"}},
        {"no type", EntryIconImage{"", png_of(16)}},
    };
    for (const auto& [name, answer] : answers) {
        FakeService service;
        service.answer = [answer](const std::string&) { return answer; };
        auto icons = service.icons();
        EXPECT_FALSE(ask(icons, "a.example", 24)) << name;
        EXPECT_FALSE(ask(icons, "a.example", 24)) << name;
        EXPECT_EQ(service.asked.size(), 2u) << name;
    }
    for (const char* type : {"image/png", "IMAGE/PNG; charset=binary", "image/x-icon", "image/vnd.microsoft.icon", "image/jpeg"}) {
        EXPECT_TRUE(is_served_icon_type(type)) << type;
    }
}

TEST(SessionIcons, AHostOrSizeThatIsNotPlainAsksNothing) {
    FakeService service;
    auto icons = service.icons();
    const std::pair<std::string, int> refused[] = {
        {"", 24},           {"a.example/../x", 24}, {"a.example?x=1", 24}, {"a.example&sz=1", 24}, {"a b", 24},
        {"a%2eexample", 24}, {"a.example", 0},       {"a.example", 257},    {std::string(254, 'a'), 24},
        // sizes the screens never ask for
        {"a.example", 16},   {"a.example", 25},      {"a.example", 64},     {"a.example", 256},
    };
    for (const auto& [host, size] : refused) EXPECT_FALSE(ask(icons, host, size)) << host << " " << size;
    EXPECT_TRUE(service.asked.empty());

    EXPECT_TRUE(ask(icons, "[::1]", 32));
    ASSERT_EQ(service.asked.size(), 1u);
    EXPECT_EQ(service.asked[0], "https://icons.example/s2/favicons?domain=%5B%3A%3A1%5D&sz=32");
    EXPECT_EQ(SessionIcons::service_address("https://i.example/f?client=x", IconAsk{"a.example", 32}),
              "https://i.example/f?client=x&domain=a.example&sz=32");
}

// What a run keeps is bounded in bytes, whatever the service answers: a vault of 300 sites whose
// icons are 500 KiB each keeps at most the bound, the icons asked last, and asks again for one
// that had to go.
TEST(SessionIcons, TheIconsKeptStayWithinTheirBoundTheLeastRecentlyUsedGoingFirst) {
    FakeService service;
    service.answer = [](const std::string&) {
        return std::optional<EntryIconImage>(EntryIconImage{"image/png", png_of(500 * 1024)});
    };
    auto icons = service.icons();
    std::size_t most = 0;
    for (int host = 0; host < 300; ++host) {
        ASSERT_TRUE(ask(icons, "site" + std::to_string(host) + ".example", 24)) << host;
        if (host == 290) ASSERT_TRUE(ask(icons, "site280.example", 24));  // asked again while kept: kept longer
        most = std::max(most, icons.kept_bytes());
    }
    EXPECT_LE(most, SessionIcons::kMaxKeptBytes);
    EXPECT_GT(icons.kept_bytes(), SessionIcons::kMaxKeptBytes / 2) << "the bound is used, not emptied";
    const std::size_t asked = service.asked.size();
    EXPECT_TRUE(ask(icons, "site299.example", 24));
    EXPECT_EQ(service.asked.size(), asked) << "the last one is kept";
    EXPECT_TRUE(ask(icons, "site280.example", 24));
    EXPECT_EQ(service.asked.size(), asked) << "the one asked again is kept longer than those after it";
    EXPECT_TRUE(ask(icons, "site0.example", 24));
    EXPECT_EQ(service.asked.size(), asked + 1) << "the first one went and is asked again";
}

// A body is kept and served only when its first bytes are an image's, whatever the service says
// it is, and served as the image type its bytes show.
TEST(SessionIcons, OnlyABodyThatIsAnImageIsKept) {
    const std::pair<std::string, std::optional<std::string>> bodies[] = {
        {"<!doctype html><html><script>alert(1)</script></html>", std::nullopt},
        {"", std::nullopt},
        {"\x89PNG", std::nullopt},  // shorter than a PNG's signature
        {png_of(64), "image/png"},
        {std::string("GIF89a") + "rest", "image/gif"},
        {std::string("\xFF\xD8\xFF\xE0", 4) + "jfif", "image/jpeg"},
        {std::string("\x00\x00\x01\x00", 4) + "icon", "image/x-icon"},
        {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
        {std::string("BM") + "bitmap", "image/bmp"},
    };
    for (const auto& [body, served_as] : bodies) {
        FakeService service;
        service.answer = [body](const std::string&) { return std::optional<EntryIconImage>(EntryIconImage{"image/png", body}); };
        auto icons = service.icons();
        auto icon = ask(icons, "a.example", 24);
        ASSERT_EQ(icon.has_value(), served_as.has_value()) << body.substr(0, 12);
        if (icon) EXPECT_EQ(icon->content_type, *served_as) << body.substr(0, 12);
        if (!icon) EXPECT_EQ(icons.kept_bytes(), 0u) << body.substr(0, 12);
    }
}

TEST(SessionIcons, WithoutAnIconServiceNothingIsAsked) {
    FakeService service;
    auto icons = service.icons("");
    EXPECT_FALSE(ask(icons, "a.example", 24));
    EXPECT_TRUE(service.asked.empty());
}

}  // namespace
}  // namespace tolvarium
