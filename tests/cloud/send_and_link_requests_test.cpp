// The send and Discord-link requests over the in-memory backend: a change the row policies
// filter to no row is refused, never reported as done.

#include <gtest/gtest.h>

#include "cloud/discord/discord_link.hpp"
#include "cloud/send/send_requests.hpp"
#include "helpers/fake_backend.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

struct Signed {
    std::string id;
    std::string token;
};

Signed sign_in(FakeBackend& fake, const std::string& email) {
    const std::string id = fake.add_account(email, "secret");
    auto grant = fake.password_grant(email, "secret");
    return {id, json::parse(grant->body)["access_token"].get<std::string>()};
}

json send_row(const std::string& creator) {
    return {{"creator_id", creator}, {"data_enc", "sealed"}, {"max_views", 1}, {"name", "wifi"}};
}

TEST(SendRequestsTest, ASendIsStoredListedAndRemovedOnlyByItsCreator) {
    FakeBackend fake;
    const Signed ana = sign_in(fake, "ana@example.com");
    const Signed bob = sign_in(fake, "bob@example.com");

    auto stored = store_send(fake, ana.token, send_row(ana.id));
    ASSERT_TRUE(stored) << stored.error().text();
    const std::string id = (*stored)["id"].get<std::string>();
    ASSERT_EQ(read_sends(fake, ana.token)->size(), 1u);
    EXPECT_EQ(read_sends(fake, bob.token)->size(), 0u);

    auto by_bob = remove_send(fake, bob.token, id);
    ASSERT_FALSE(by_bob);
    EXPECT_EQ(by_bob.error().text(), "No se pudo borrar el send: no existe o ya fue borrado");
    EXPECT_TRUE(remove_send(fake, ana.token, id));
    EXPECT_FALSE(remove_send(fake, ana.token, id));
    EXPECT_EQ(read_sends(fake, ana.token)->size(), 0u);
}

TEST(SendRequestsTest, ARefusedSendIsAnErrorWithTheBackendsReason) {
    FakeBackend fake;
    const Signed ana = sign_in(fake, "ana@example.com");
    const Signed bob = sign_in(fake, "bob@example.com");
    auto stored = store_send(fake, ana.token, send_row(bob.id));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().text(),
              "Error en crear send: new row violates row-level security policy for table \"password_sends\"");
    EXPECT_FALSE(read_sends(fake, "forged-token"));
}

TEST(DiscordLinkRequestsTest, UnlinkingReachesOnlyTheAccountsOwnLink) {
    FakeBackend fake;
    const Signed ana = sign_in(fake, "ana@example.com");
    const Signed bob = sign_in(fake, "bob@example.com");
    fake.add_discord_link(ana.id, "1234", "ana#1");

    EXPECT_EQ((*read_discord_status(fake, ana.token))["linked"], true);
    EXPECT_EQ((*read_discord_status(fake, bob.token))["linked"], false);
    auto other = unlink_discord(fake, bob.token, ana.id);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().text(), "No hay ninguna cuenta de Discord vinculada");
    EXPECT_TRUE(unlink_discord(fake, ana.token, ana.id));
    EXPECT_EQ((*read_discord_status(fake, ana.token))["linked"], false);
}

}  // namespace
}  // namespace tolvarium::testing
