#include "platform/config/asset_archive.hpp"

#include <zlib.h>

namespace tolvarium {
namespace {

class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool take(std::size_t n, std::span<const unsigned char>& out) {
        if (bytes_.size() - pos_ < n) return false;
        out = bytes_.subspan(pos_, n);
        pos_ += n;
        return true;
    }
    template <typename T>
    bool number(T& out) {
        std::span<const unsigned char> raw;
        if (!take(sizeof(T), raw)) return false;
        out = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) out |= static_cast<T>(raw[i]) << (8 * i);
        return true;
    }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::span<const unsigned char> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::expected<AssetTable, std::string> read_asset_archive(std::span<const unsigned char> archive) {
    Reader in(archive);
    std::span<const unsigned char> magic;
    if (!in.take(4, magic) || std::string_view(reinterpret_cast<const char*>(magic.data()), 4) != "TVA1") {
        return std::unexpected("not an asset archive");
    }
    std::uint32_t count = 0;
    if (!in.number(count)) return std::unexpected("truncated archive");
    AssetTable table;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t path_len = 0;
        std::span<const unsigned char> path;
        PackedAsset asset;
        std::uint32_t stored_len = 0;
        if (!in.number(path_len) || !in.take(path_len, path) || !in.number(asset.size) ||
            !in.number(stored_len) || !in.take(stored_len, asset.stored)) {
            return std::unexpected("truncated archive");
        }
        table.emplace(std::string(reinterpret_cast<const char*>(path.data()), path.size()), asset);
    }
    if (!in.done()) return std::unexpected("trailing bytes after the last file");
    return table;
}

std::expected<std::string, std::string> unpack_asset(const PackedAsset& asset) {
    std::string out(asset.size, '\0');
    uLongf out_len = asset.size;
    // uncompress needs a non-null buffer even for an empty file.
    char empty = 0;
    int rc = uncompress(reinterpret_cast<Bytef*>(out.empty() ? &empty : out.data()), &out_len,
                        asset.stored.data(), static_cast<uLong>(asset.stored.size()));
    if (rc != Z_OK || out_len != asset.size) return std::unexpected("damaged asset");
    return out;
}

}  // namespace tolvarium
