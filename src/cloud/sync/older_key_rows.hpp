#pragma once
// Remote rows still sealed under an older key of the account are brought under the current key
// before a pass compares anything. Such a row was written by a device that read the account's
// key just before a change on another device published the next one, or by a device that came
// back to the account after a change; without this, the pass would take it for damaged and a
// re-keying pass would overwrite it with its own copy, losing that device's edit.
//
// Each field is opened with whichever older key the account's key chain gives (key_chain.hpp)
// and sealed again under the current key; the row is written back with its own change stamp,
// so the pass then compares its content by stamp like any other row and every device reads it
// from then on. A row no key of the chain opens is left as it is.
//
// Called by the pass after its key gate (the key is the account's current one), without the
// Vault lock; the chain is read only when some row's first sealed field does not open (a row
// whose first field opens under the current key opens under no older one).

#include <cstddef>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

// Answers how many rows were brought forward (replaced in `rows` by their new form).
std::size_t bring_rows_forward(const BackendApi& backend, const std::string& access_token,
                               const std::string& user_id, const SecretKey& key, std::vector<CloudEntry>& rows);

}  // namespace tolvarium
