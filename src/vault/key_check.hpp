#pragma once
// The key check value: a short public token of one vault key, kept by the account next to its salt,
// so that every device can tell whether the key it holds is still the account's key.
//
// It is HMAC-SHA256 of a fixed label under the key, as standard padded Base64: equal keys give
// equal values, and the value tells nothing about the key (finding a key from it is as hard as
// breaking HMAC). It is never a verifier of a password on its own terms: the password still has to
// go through the key derivation to be checked against it.

#include <string>

#include "vault/secret_key.hpp"

namespace tolvarium {

// 44 characters of Base64; the same for the same key on every device.
std::string key_check_value(const SecretKey& key);

// True when `value` is the check value of `key` (compared in constant time).
bool key_matches_check(const SecretKey& key, const std::string& value);

}  // namespace tolvarium
