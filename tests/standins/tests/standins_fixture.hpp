#pragma once
// A fixture that starts the stand-ins on a free port for each test, and a small HTTP client that
// sends what the program sends (the anonymous key, JSON content type, an optional bearer).

#include "standins/standins.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace tolvarium::standins::testing {

struct Reply {
    int status = 0;  // 0 when no reply arrived
    std::string body;
    httplib::Headers headers;
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    std::string header(const std::string& name) const;
};

class StandInsTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A backend request: apikey + Content-Type, bearer when `token` is not empty.
    Reply call(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body = std::nullopt,
               const std::string& token = "", const httplib::Headers& extra = {});
    // The same without the apikey header.
    Reply call_without_key(const std::string& method, const std::string& path,
                           const std::optional<nlohmann::json>& body = std::nullopt, const std::string& token = "",
                           const httplib::Headers& extra = {});

    // Creates a confirmed account and signs it in; answers the grant reply.
    nlohmann::json sign_up_and_in(const std::string& email, const std::string& password = "secreto-largo-1");
    std::string token_of(const nlohmann::json& grant) const { return grant["access_token"].get<std::string>(); }
    std::string id_of(const nlohmann::json& grant) const { return grant["user"]["id"].get<std::string>(); }

    std::unique_ptr<StandIns> standins;

private:
    Reply send(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body,
               const std::string& token, const httplib::Headers& extra, bool with_key);
};

}  // namespace tolvarium::standins::testing
