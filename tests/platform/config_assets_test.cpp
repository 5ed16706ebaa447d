#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/config/asset_archive.hpp"
#include "platform/config/embedded_assets.hpp"

namespace tolvarium {
namespace {

// Builds an archive the way the build's packer does.
std::vector<unsigned char> make_archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<unsigned char> out = {'T', 'V', 'A', '1'};
    auto put = [&out](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(files.size(), 4);
    for (const auto& [path, body] : files) {
        uLongf len = compressBound(body.size());
        std::vector<unsigned char> stored(len);
        EXPECT_EQ(compress(stored.data(), &len, reinterpret_cast<const Bytef*>(body.data()), body.size()), Z_OK);
        stored.resize(len);
        put(path.size(), 2);
        out.insert(out.end(), path.begin(), path.end());
        put(body.size(), 4);
        put(stored.size(), 4);
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

class AssetTableTest : public ::testing::Test {
protected:
    std::vector<unsigned char> archive = make_archive({
        {"/index.html", "<!doctype html><title>Tolvarium</title>"},
        {"/assets/index-1a2b3c4d.js", "console.log(1)"},
        {"/assets/style-9f8e7d6c.css", "body{margin:0}"},
        {"/assets/a b.css", "spaced"},
        {"/favicon.svg", "<svg/>"},
        {"/icon.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"/login.html", "login page"},
        {"/docs/index.html", "docs index"},
        {"/empty.txt", ""},
    });
    AssetTable table = read_asset_archive(archive).value();
};

TEST_F(AssetTableTest, AnswersEachPathWithTheRightFileAndType) {
    struct Case {
        const char* path;
        const char* body;
        const char* type;
    };
    const Case cases[] = {
        {"/", "<!doctype html><title>Tolvarium</title>", "text/html"},
        {"", "<!doctype html><title>Tolvarium</title>", "text/html"},
        {"/index.html", "<!doctype html><title>Tolvarium</title>", "text/html"},
        {"/assets/index-1a2b3c4d.js", "console.log(1)", "text/javascript"},
        {"/assets/style-9f8e7d6c.css", "body{margin:0}", "text/css"},
        {"/assets/style-9f8e7d6c.css/", "body{margin:0}", "text/css"},
        {"/assets/a%20b.css", "spaced", "text/css"},
        {"/favicon.svg", "<svg/>", "image/svg+xml"},
        {"/login", "login page", "text/html"},
        {"/docs", "docs index", "text/html"},
        {"/docs/", "docs index", "text/html"},
        {"/empty.txt", "", "application/octet-stream"},
        {"/no/such/file.js", "<!doctype html><title>Tolvarium</title>", "text/html"},
        {"/assets/../index.html", "<!doctype html><title>Tolvarium</title>", "text/html"},
        {"/%2e%2e/%2e%2e/etc/passwd", "<!doctype html><title>Tolvarium</title>", "text/html"},
    };
    for (const Case& c : cases) {
        auto asset = resolve_asset_in(table, c.path);
        ASSERT_TRUE(asset.has_value()) << c.path;
        EXPECT_EQ(asset->body, c.body) << c.path;
        EXPECT_EQ(asset->content_type, c.type) << c.path;
    }
}

TEST_F(AssetTableTest, BinaryFilesComeBackByteForByte) {
    auto png = resolve_asset_in(table, "/icon.png");
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->body, std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_EQ(png->content_type, "image/png");
}

TEST(AssetCandidates, FollowTheLookupOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(asset_candidates("/"), V{"/index.html"});
    EXPECT_EQ(asset_candidates("/login"), (V{"/login", "/login.html", "/login/index.html", "/index.html"}));
    EXPECT_EQ(asset_candidates("/a/b/"), (V{"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}));
}

TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"}, {"%41%62", "Ab"}, {"%e2%9c%93", "\xe2\x9c\x93"}, {"100%", "100%"},
        {"%4", "%4"},     {"%zz1", "%zz1"}, {"%%41", "%A"},               {"plus+stays", "plus+stays"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(ContentType, ByExtensionIgnoringCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},     {"/a/INDEX.HTML", "text/html"},  {"/x.js", "text/javascript"},
        {"/x.mjs", "text/javascript"},    {"/s.css", "text/css"},          {"/f.svg", "image/svg+xml"},
        {"/i.png", "image/png"},          {"/noext", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetArchive, RefusesWhatIsNotAWholeArchive) {
    auto good = make_archive({{"/index.html", "x"}});
    EXPECT_EQ(read_asset_archive(std::span(good.data(), 3)).error(), "not an asset archive");
    std::vector<unsigned char> wrong = good;
    wrong[0] = 'X';
    EXPECT_EQ(read_asset_archive(wrong).error(), "not an asset archive");
    for (std::size_t cut : {std::size_t{6}, std::size_t{12}, good.size() - 1}) {
        EXPECT_EQ(read_asset_archive(std::span(good.data(), cut)).error(), "truncated archive") << cut;
    }
    good.push_back(0);
    EXPECT_FALSE(read_asset_archive(good).has_value());
}

TEST(AssetArchive, ADamagedStreamIsAnErrorNotWrongBytes) {
    auto archive = make_archive({{"/index.html", std::string(200, 'a')}});
    archive[archive.size() - 3] ^= 0xff;  // inside the stream's checksum
    auto table = read_asset_archive(archive).value();
    EXPECT_FALSE(resolve_asset_in(table, "/").has_value());
}

TEST(AssetArchive, AnEmptyTableAnswersThePlaceholderPageEverywhere) {
    AssetTable empty;
    for (const char* path : {"/", "/index.html", "/assets/app.js"}) {
        auto asset = resolve_asset_in(empty, path);
        ASSERT_TRUE(asset.has_value());
        EXPECT_EQ(asset->content_type, "text/html");
        EXPECT_NE(asset->body.find("<title>Tolvarium</title>"), std::string::npos);
    }
}

// The executable's own front end: the entry document, and every file it links, are served.
TEST(EmbeddedFrontEnd, ServesTheEntryDocumentAndEverythingItLinks) {
    auto index = resolve_asset("/");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->content_type, "text/html");
    EXPECT_NE(index->body.find("<title>Tolvarium</title>"), std::string::npos);
    if (embedded_asset_table().empty()) GTEST_SKIP() << "built without the front end";

    EXPECT_NE(index->body.find("id=\"splash\""), std::string::npos);
    EXPECT_NE(index->body.find("id=\"root\""), std::string::npos);
    std::regex linked(R"re((?:src|href)="(/assets/[^"]+)")re");
    int seen = 0;
    for (std::sregex_iterator it(index->body.begin(), index->body.end(), linked), end; it != end; ++it) {
        std::string path = (*it)[1];
        ASSERT_TRUE(embedded_asset_table().contains(path)) << path;
        auto asset = resolve_asset(path);
        ASSERT_TRUE(asset.has_value()) << path;
        EXPECT_FALSE(asset->body.empty()) << path;
        EXPECT_EQ(asset->content_type, content_type_for(path)) << path;
        ++seen;
    }
    EXPECT_GE(seen, 2);  // entry script, preloads

    // The style sheet is not linked by the document (its first frame would wait for it): the
    // entry script names it among the files the application loads, and it is served.
    std::smatch entry;
    ASSERT_TRUE(std::regex_search(index->body, entry, std::regex(R"re(<script[^>]*src="(/assets/[^"]+\.js)")re")));
    auto script = resolve_asset(entry[1].str());
    ASSERT_TRUE(script.has_value());
    std::smatch sheet;
    ASSERT_TRUE(std::regex_search(script->body, sheet, std::regex(R"re(assets/style-[\w-]{8}\.css)re")));
    auto style = resolve_asset("/" + sheet[0].str());
    ASSERT_TRUE(style.has_value()) << sheet[0];
    EXPECT_FALSE(style->body.empty());
    EXPECT_EQ(style->content_type, "text/css");
    EXPECT_TRUE(embedded_asset_table().contains("/favicon.svg"));
}

}  // namespace
}  // namespace tolvarium
