#include "cloud/team/team_category.hpp"

#include "cloud/team/team_requests.hpp"

namespace tolvarium {

TeamCategory TeamCategory::from_json(const nlohmann::json& row) {
    return {read_json_string(row, "id"), read_json_string(row, "owner_id"), read_json_string(row, "name"),
            read_json_string(row, "enc_key"), read_json_string(row, "created_at")};
}

nlohmann::ordered_json TeamCategory::to_json() const {
    nlohmann::ordered_json out;
    out["id"] = id;
    out["owner_id"] = owner_id;
    out["name"] = name;
    out["enc_key"] = enc_key;
    out["created_at"] = created_at;
    return out;
}

}  // namespace tolvarium
