#include "vault/key_check.hpp"

#include <gtest/gtest.h>

#include "support/base64.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

constexpr const char* kSalt = "c2FsdC1vZi10aGUtYWNjdA==";

// Two devices deriving the same master password agree on the value; another password, or the
// same password under another salt, gives another; the value is not the key.
TEST(KeyCheck, TellsKeysApartAndAgreesAcrossDerivations) {
    const SecretKey key = derive_vault_key("one password", kSalt).value();
    const SecretKey again = derive_vault_key("one password", kSalt).value();
    const SecretKey other_password = derive_vault_key("another password", kSalt).value();
    const SecretKey other_salt = derive_vault_key("one password", "b3RoZXItc2FsdC0xNmJ5dA==").value();

    const std::string value = key_check_value(key);
    EXPECT_EQ(value.size(), 44u);
    EXPECT_EQ(key_check_value(again), value);
    EXPECT_NE(key_check_value(other_password), value);
    EXPECT_NE(key_check_value(other_salt), value);
    EXPECT_NE(value, base64_encode(key.bytes()));

    EXPECT_TRUE(key_matches_check(again, value));
    EXPECT_FALSE(key_matches_check(other_password, value));
    EXPECT_FALSE(key_matches_check(key, ""));
}

}  // namespace
}  // namespace tolvarium
