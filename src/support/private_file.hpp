#pragma once
// A file only its owner may read, written whole or not at all.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

// Creates or replaces the file with owner-only permissions (also when it existed with others);
// the folder is not created. The text goes to a temporary file in the same folder that is renamed
// to `path` only when completely written, so on failure `path` is untouched (an earlier file
// stays as it was) and no partial file remains. Fails with the operating system's error text.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvarium
