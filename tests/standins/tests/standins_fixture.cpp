#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {

std::string Reply::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void StandInsTest::SetUp() {
    auto started = StandIns::start();
    ASSERT_TRUE(started.has_value()) << started.error();
    standins = std::move(*started);
}

Reply StandInsTest::call(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body,
                         const std::string& token, const httplib::Headers& extra) {
    return send(method, path, body, token, extra, true);
}

Reply StandInsTest::call_without_key(const std::string& method, const std::string& path,
                                     const std::optional<nlohmann::json>& body, const std::string& token,
                                     const httplib::Headers& extra) {
    return send(method, path, body, token, extra, false);
}

Reply StandInsTest::send(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body,
                         const std::string& token, const httplib::Headers& extra, bool with_key) {
    httplib::Client client("127.0.0.1", standins->port());
    client.set_read_timeout(10, 0);
    client.set_url_encode(false);  // send paths as written, as the program does
    httplib::Headers headers = extra;
    if (with_key) headers.emplace("apikey", standins->anon_key());
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const std::string text = body ? body->dump() : std::string();
    auto result = [&] {
        if (method == "GET") {
            headers.emplace("Content-Type", "application/json");
            return client.Get(path, headers);
        }
        if (method == "DELETE") return client.Delete(path, headers, text, "application/json");
        if (method == "PUT") return client.Put(path, headers, text, "application/json");
        if (method == "PATCH") return client.Patch(path, headers, text, "application/json");
        return client.Post(path, headers, text, "application/json");
    }();
    Reply reply;
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
        reply.headers = result->headers;
    }
    return reply;
}

nlohmann::json StandInsTest::sign_up_and_in(const std::string& email, const std::string& password) {
    EXPECT_FALSE(standins->create_user(email, password).empty());
    const Reply grant = call("POST", "/auth/v1/token?grant_type=password", nlohmann::json{{"email", email}, {"password", password}});
    EXPECT_EQ(grant.status, 200) << grant.body;
    return grant.json();
}

}  // namespace tolvarium::standins::testing
