#include <gtest/gtest.h>

#include <string>

#include "browser_ext/ext_requests.hpp"

namespace tolvarium {
namespace {

struct ContentTypeCase {
    std::string value;
    bool json;
};

class JsonContentType : public ::testing::TestWithParam<ContentTypeCase> {};

TEST_P(JsonContentType, AcceptsJsonAndJsonSuffixTypesOnly) {
    EXPECT_EQ(is_json_content_type(GetParam().value), GetParam().json) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, JsonContentType,
                         ::testing::Values(ContentTypeCase{"application/json", true},
                                           ContentTypeCase{"application/json; charset=utf-8", true},
                                           ContentTypeCase{"Application/JSON", true},
                                           ContentTypeCase{"application/vnd.api+json", true},
                                           ContentTypeCase{"application/ld+json;profile=x", true},
                                           ContentTypeCase{"text/json", false},
                                           ContentTypeCase{"text/plain", false},
                                           ContentTypeCase{"application/jsonx", false},
                                           ContentTypeCase{"application/x-www-form-urlencoded", false},
                                           ContentTypeCase{"application", false},
                                           ContentTypeCase{"", false},
                                           ContentTypeCase{"application/json garbage", false}));

struct QueryCase {
    std::string raw;
    std::optional<std::string> url;
};

class SearchQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SearchQuery, ReadsUrlAsFormData) {
    auto query = read_search_query(GetParam().raw);
    ASSERT_TRUE(query) << query.error().text;
    EXPECT_EQ(query->url, GetParam().url) << GetParam().raw;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, SearchQuery,
    ::testing::Values(QueryCase{"", std::nullopt}, QueryCase{"other=1", std::nullopt},
                      QueryCase{"url=https%3A%2F%2Fsite.test%2Fa%3Fb%3Dc", "https://site.test/a?b=c"},
                      QueryCase{"url=a+b%2Bc", "a b+c"}, QueryCase{"url=", ""}, QueryCase{"url", ""},
                      QueryCase{"x=1&&url=site.test&y", "site.test"},
                      // a key spelled with escapes is still the key
                      QueryCase{"u%72l=site.test", "site.test"},
                      // a stray "%" stays; bytes that are not UTF-8 become U+FFFD
                      QueryCase{"url=100%25%zz%4", "100%%zz%4"}, QueryCase{"url=%ff", "\xef\xbf\xbd"},
                      QueryCase{"url=%C3%A9cole", "\xc3\xa9" "cole"}));

TEST(SearchQuery, RefusesUrlGivenTwice) {
    for (const char* raw : {"url=a&url=b", "url=a&u%72l=a", "url&url"}) {
        auto query = read_search_query(raw);
        ASSERT_FALSE(query) << raw;
        EXPECT_EQ(query.error().status, 400);
        EXPECT_TRUE(query.error().text.starts_with("Failed to deserialize query string")) << query.error().text;
    }
}

RequestBody body_of(std::string bytes) { return RequestBody{std::move(bytes), false, false}; }

TEST(FillRequest, ReadsObjectAndArrayForms) {
    for (const char* body : {R"({"id":42})", R"({"other":[1,{"id":"x"}],"id":42})", "[42]", " { \"id\" : 42 } \n"}) {
        auto fill = read_fill_request("application/json", body_of(body));
        ASSERT_TRUE(fill) << body << ": " << fill.error().text;
        EXPECT_EQ(fill->id, 42);
    }
    auto extreme = read_fill_request("application/json", body_of(R"({"id":-9223372036854775808})"));
    ASSERT_TRUE(extreme);
    EXPECT_EQ(extreme->id, INT64_MIN);
}

TEST(SaveRequest, ReadsObjectAndArrayFormsExactly) {
    auto object = read_save_request("application/json; charset=utf-8",
                                    body_of(R"({"url":" u ","password":"p\"w","username":"","title":"T\u00e9"})"));
    ASSERT_TRUE(object) << object.error().text;
    EXPECT_EQ(object->title, "T\xc3\xa9");
    EXPECT_EQ(object->username, "");
    EXPECT_EQ(object->password, "p\"w");
    EXPECT_EQ(object->url, " u ");

    auto array = read_save_request("application/json", body_of(R"(["t","u","p","l"])"));
    ASSERT_TRUE(array) << array.error().text;
    EXPECT_EQ(array->title, "t");
    EXPECT_EQ(array->url, "l");
}

struct RefusalCase {
    const char* name;
    std::optional<std::string> content_type;
    RequestBody body;
    int status;
    const char* begins_with;
};

constexpr const char* k415 = "Expected request with `Content-Type: application/json`";
constexpr const char* kBuffer = "Failed to buffer the request body";
constexpr const char* kSyntax = "Failed to parse the request body as JSON";
constexpr const char* kShape = "Failed to deserialize the JSON body into the target type";

class FillRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FillRefusal, AnswersStatusAndText) {
    const auto& c = GetParam();
    auto fill = read_fill_request(c.content_type, c.body);
    ASSERT_FALSE(fill) << c.name;
    EXPECT_EQ(fill.error().status, c.status) << c.name << ": " << fill.error().text;
    EXPECT_TRUE(fill.error().text.starts_with(c.begins_with)) << c.name << ": " << fill.error().text;
}

const std::optional<std::string> kJson = "application/json";

INSTANTIATE_TEST_SUITE_P(
    Bodies, FillRefusal,
    ::testing::Values(
        RefusalCase{"no content type", std::nullopt, body_of(R"({"id":1})"), 415, k415},
        RefusalCase{"text content type", "text/plain", body_of(R"({"id":1})"), 415, k415},
        // the type is judged before the body
        RefusalCase{"wrong type and too large", "text/plain", RequestBody{"", true, false}, 415, k415},
        RefusalCase{"too large", kJson, RequestBody{"", true, false}, 413, kBuffer},
        RefusalCase{"unreadable", kJson, RequestBody{"{\"id\"", false, true}, 400, kBuffer},
        RefusalCase{"empty", kJson, body_of(""), 400, kSyntax},
        RefusalCase{"broken", kJson, body_of(R"({"id":1)"), 400, kSyntax},
        RefusalCase{"trailing value", kJson, body_of(R"({"id":1} {})"), 400, kSyntax},
        RefusalCase{"array too long", kJson, body_of("[1,2]"), 400, kSyntax},
        RefusalCase{"not UTF-8", kJson, body_of("{\"id\":1,\"x\":\"\xff\"}"), 400, kSyntax},
        RefusalCase{"missing id", kJson, body_of(R"({"ID":1})"), 422, kShape},
        RefusalCase{"id as text", kJson, body_of(R"({"id":"1"})"), 422, kShape},
        RefusalCase{"id null", kJson, body_of(R"({"id":null})"), 422, kShape},
        RefusalCase{"id fraction", kJson, body_of(R"({"id":1.0})"), 422, kShape},
        RefusalCase{"id beyond i64", kJson, body_of(R"({"id":9223372036854775808})"), 422, kShape},
        RefusalCase{"id twice", kJson, body_of(R"({"id":1,"id":1})"), 422, kShape},
        RefusalCase{"empty array", kJson, body_of("[]"), 422, kShape},
        RefusalCase{"array of text", kJson, body_of(R"(["1"])"), 422, kShape},
        // an early wrong value is found before the surplus
        RefusalCase{"array bad then long", kJson, body_of(R"(["1",2])"), 422, kShape},
        RefusalCase{"number", kJson, body_of("1"), 422, kShape},
        RefusalCase{"null", kJson, body_of("null"), 422, kShape}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

class SaveRefusal : public FillRefusal {};

TEST_P(SaveRefusal, AnswersStatusAndText) {
    const auto& c = GetParam();
    auto save = read_save_request(c.content_type, c.body);
    ASSERT_FALSE(save) << c.name;
    EXPECT_EQ(save.error().status, c.status) << c.name << ": " << save.error().text;
    EXPECT_TRUE(save.error().text.starts_with(c.begins_with)) << c.name << ": " << save.error().text;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SaveRefusal,
    ::testing::Values(
        RefusalCase{"missing url", kJson, body_of(R"({"title":"","username":"","password":""})"), 422, kShape},
        RefusalCase{"null password", kJson, body_of(R"({"title":"","username":"","password":null,"url":""})"), 422,
                    kShape},
        RefusalCase{"number title", kJson, body_of(R"({"title":1,"username":"","password":"","url":""})"), 422, kShape},
        RefusalCase{"title twice", kJson, body_of(R"({"title":"","title":"","username":"","password":"","url":""})"),
                    422, kShape},
        RefusalCase{"three values", kJson, body_of(R"(["t","u","p"])"), 422, kShape},
        RefusalCase{"five values", kJson, body_of(R"(["t","u","p","l","x"])"), 400, kSyntax},
        RefusalCase{"form body", "application/x-www-form-urlencoded", body_of("title=a"), 415, k415}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

}  // namespace
}  // namespace tolvarium
