#pragma once
// sync_with_cloud: one pass that brings the local vault and the account's rows of vault_entries
// together. Download loop (remote changes into the vault), then upload loop (local changes to the
// backend), both deciding on one snapshot of the local entries taken before the download loop.
//
// Rules the pass keeps:
// - One pass at a time in the process: a pass started while another runs waits for it.
// - The listing is paged (ordered by id, 1000 rows a page) until a short page, so an account with
//   more rows than the table API's reply cap is read whole.
// - The later client_updated_at wins, deletions included: a remote deletion is applied only when
//   it is later than the local entry; a remote live row later than a trashed entry restores it.
// - A remote change is written only while the local row still has the client time of the
//   snapshot (an edit made during the pass is kept and uploaded by the next pass).
// - An entry the download loop changed is not sent back by the upload loop of the same pass.
// - A remote row that does not decrypt under the key is an error and changes nothing locally; a
//   local entry with a field that does not decrypt is an error and is not uploaded.
// - An update or soft delete that reached no row is not counted: a live entry is inserted again,
//   a trashed one forgets its cloud id. A trashed entry whose remote row is already deleted (and
//   not older) is not sent again.
//
// Never takes the Vault lock; owns `conn` and closes it when it ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client/backend_client.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

inline constexpr std::size_t kListingPageSize = 1000;

// "SyncStats { uploaded: 2, downloaded: 0, deleted: 1, errors: 0 }"
std::string debug_text(const SyncStats& stats);

// The account's rows as a pass reads them first, taken ahead of the pass: a sign-in lists them
// while the vault key derives. It carries the count of passes begun and ended when it was asked
// for, so that the pass can tell whether another pass ran since (whose uploads it would miss).
struct RemoteListing {
    CloudResult<std::vector<CloudEntry>> rows;
    std::uint64_t passes_seen = 0;  // odd: a pass was running
};

RemoteListing list_remote_entries(const BackendClient& client, const std::string& access_token);

// A pass handed `early` (taken with the same token) starts from it, a failed listing included (the
// pass then fails with it, as it would have on its own), unless another pass began or was running
// since it was asked for: then the pass lists again.
CloudResult<SyncStats> sync_with_cloud(Connection conn, const BackendClient& client, const SecretKey& key,
                                       const std::string& user_id, const std::string& access_token,
                                       std::optional<RemoteListing> early = std::nullopt);

}  // namespace tolvarium
