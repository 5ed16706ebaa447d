#pragma once
// Adding an entry to a team category, shared by team_add_entry and team_move_local_entry: the
// category key is decoded first (nothing is fetched or sent with a bad key), then the own
// account id, then the secret part is encrypted under the key and the row inserted, asking for
// the stored row back. The backend records the insert in the audit trail. Sends no telemetry;
// each caller sends its own.

#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/team/team_entry.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

// A change names the entry together with its category: it never reaches an entry of another
// category, whose key the caller does not hold.
inline constexpr const char* kNoEntryDeleted = "No se pudo eliminar la entrada: no existe o no tienes permiso";

// decode_team_key as a SecretKey (the decoded bytes wiped behind it).
CloudResult<SecretKey> team_secret_key(std::string_view key_text);

// The row's data_enc: encrypt_field of the compact JSON of `secret` under the category key;
// Crypto error with the cipher's text.
CloudResult<std::string> seal_team_entry(const SecretKey& key, const EntryPlaintext& secret);

struct InsertedTeamEntry {
    // The reply row's id and times, the category id given, the own account id, the input's texts.
    TeamEntry entry;
};

// POST /team_entries. A refusal is map_backend_error with "añadir entrada team"; an accepted
// reply that is no JSON array, or an empty one, is a Server error ("Sin respuesta").
CloudResult<InsertedTeamEntry> insert_team_entry(const BackendApi& backend, const std::string& access_token,
                                                 const std::string& category_id, std::string_view key_text,
                                                 const TeamEntryInput& input);

// insert_team_entry, answering the entry.
CloudResult<TeamEntry> add_team_entry(const BackendApi& backend, const std::string& access_token,
                                      const std::string& category_id, std::string_view key_text,
                                      const TeamEntryInput& input);

}  // namespace tolvarium
