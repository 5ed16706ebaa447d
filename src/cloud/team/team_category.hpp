#pragma once
// TeamCategory: a category row as the front end receives it (id, owner_id, name, enc_key,
// created_at, in this order). The key lives with the row: it is how every member reads it.

#include <nlohmann/json.hpp>
#include <string>

namespace tolvarium {

struct TeamCategory {
    std::string id;
    std::string owner_id;
    std::string name;
    std::string enc_key;
    std::string created_at;

    // Each field the row's text under its key, else empty; never fails.
    static TeamCategory from_json(const nlohmann::json& row);
    nlohmann::ordered_json to_json() const;
};

}  // namespace tolvarium
