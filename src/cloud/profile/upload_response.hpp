#pragma once
// The media-upload endpoint's JSON reply: {"success": bool (absent: false), "url": text?,
// "error": text?}; unknown keys ignored; an array of the three values in this order is read like
// the object; a value of another type (null counts as absent for the two texts only) makes the
// reply unreadable. Error texts name the record "struct UploadResponse".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

struct UploadResponse {
    bool success = false;
    std::optional<std::string> url;
    std::optional<std::string> error;
};

std::expected<UploadResponse, std::string> read_upload_response(std::string_view body);

}  // namespace tolvarium
