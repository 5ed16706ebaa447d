#pragma once
// The new rows of one pass, posted together once the upload steps have run: the entries the plan
// posts, and those whose update reached no row (posted again under the id they have).
//
// Each row's id is chosen here (or, for an entry whose earlier post may have created its row, the
// id chosen then) and kept on its entry before its request goes out; a reply that never arrives
// or refuses may still have created the rows, and the next pass then finds them in the listing,
// or asks for them alone, instead of posting second rows. An entry changed or purged since the
// snapshot is left out (its newer version goes up with the next pass). New rows go up a few
// hundred to a request (new_rows_post.hpp); a refused batch is posted again one row at a time,
// under the same ids, so one row the backend refuses does not hold back the others. Every failure is an error of its
// entries; only the deadline and the end of `bound` end the pass here, as before any request.

#include <string>
#include <vector>

#include "cloud/client/backend_client.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

class NewRowsUpload {
public:
    // Everything given outlives it; counts into `stats`.
    NewRowsUpload(Connection& conn, const BackendClient& client, const std::string& access_token,
                  const std::string& user_id, FieldCipher& cipher, const PassLimits& limits, SyncStats& stats)
        : conn_(conn), client_(client), token_(access_token), user_id_(user_id), cipher_(cipher), limits_(limits),
          stats_(stats) {}

    // `entry` (from the snapshot, which outlives this) goes up under `id`; empty: a fresh one.
    void queue(const Entry& entry, std::string id) { queued_.push_back({&entry, std::move(id)}); }

    // Posts what was queued, in the order it was.
    CloudResult<void> post_all();

private:
    struct Queued {
        const Entry* entry;
        std::string id;
    };
    struct NewRow {
        const Queued* queued;
        std::string id;
        nlohmann::json body;
    };

    CloudResult<void> post_batch(std::span<const Queued> batch, bool split_when_refused);
    std::vector<NewRow> keep_ids(std::vector<NewRow> rows);
    void record_cloud_ids(const std::vector<const NewRow*>& rows);
    void failed(const Entry& e, const CloudError& error);

    Connection& conn_;
    const BackendClient& client_;
    const std::string& token_;
    const std::string& user_id_;
    FieldCipher& cipher_;
    const PassLimits& limits_;
    SyncStats& stats_;
    std::vector<Queued> queued_;
};

}  // namespace tolvarium
