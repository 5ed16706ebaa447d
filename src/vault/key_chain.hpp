#pragma once
// The chain of an account's vault keys: with every new key the changing device seals the key it
// replaces under the new one (the field cipher's AES-256-GCM form), so whoever holds the newest
// key can open every older one, link by link, and read anything written under any of them. An
// older key opens nothing newer, and a link gives nothing to anyone without the key it is sealed
// under.

#include <optional>
#include <string>
#include <vector>

#include "vault/secret_key.hpp"

namespace tolvarium {

// `previous` sealed under `next`; empty only when the cipher fails.
std::string seal_previous_key(const SecretKey& previous, const SecretKey& next);

// The key sealed in `sealed` when `next` opens it.
std::optional<SecretKey> open_previous_key(const std::string& sealed, const SecretKey& next);

// One link as the account keeps it: the epoch whose key seals the previous key, or no sealed key
// (a link whose previous key nobody knew, as after a reset).
struct KeyChainLink {
    long long epoch = 0;
    std::optional<std::string> previous_key_sealed;
};

// The older keys that `newest` (the key of epoch `newest_epoch`) opens, newest first: it follows
// the links down from that epoch and stops at the first that is missing, empty or does not open.
std::vector<SecretKey> walk_key_chain(const SecretKey& newest, long long newest_epoch,
                                      const std::vector<KeyChainLink>& links);

}  // namespace tolvarium
