#pragma once
// The packed form of the embedded front end: one archive of files, each stored as a zlib
// stream, as the build writes it ("TVA1", u32 count, then per file: u16 path length, path,
// u32 served size, u32 stored size, stored bytes; little endian).

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tolvarium {

struct PackedAsset {
    std::uint32_t size = 0;                  // bytes when served
    std::span<const unsigned char> stored;   // the zlib stream, inside the archive's memory
};

// Path ("/index.html") to packed file. The spans point into the archive, which must outlive it.
using AssetTable = std::map<std::string, PackedAsset, std::less<>>;

// Reads the archive's directory without decompressing anything. Fails with a short reason
// ("truncated archive", "not an asset archive") when the bytes are not a whole archive.
std::expected<AssetTable, std::string> read_asset_archive(std::span<const unsigned char> archive);

// The served bytes of one packed file; fails when the stream is damaged or its size is not the
// recorded one.
std::expected<std::string, std::string> unpack_asset(const PackedAsset& asset);

}  // namespace tolvarium
