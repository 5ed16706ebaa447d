#pragma once
// The downloaded update package on disk. It is written piece by piece into the staging folder and
// never grows past a set size, so a feed that sends without end fills neither memory nor disk;
// once complete it is mapped read-only, so the bytes checked against the signature are the very
// bytes unpacked, and none of it sits on the heap.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr const char* kUpdatePackageTooLarge = "El paquete de actualización es demasiado grande: no se descarga";

// Writes one new file (owner-only) of at most `limit` bytes.
class PackageWriter {
public:
    static std::expected<PackageWriter, std::string> create(const std::filesystem::path& path, std::uint64_t limit);
    ~PackageWriter();
    PackageWriter(PackageWriter&& other) noexcept;
    PackageWriter& operator=(PackageWriter&&) = delete;
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // Appends `piece`; false (and nothing written) when it would pass the limit, or the write
    // failed. After a false every later append is false too.
    bool append(std::string_view piece);
    // True once a piece was refused for the limit.
    bool over_limit() const { return over_limit_; }
    std::uint64_t size() const { return size_; }
    // Flushes and closes the file; fails when an append or the close failed.
    std::expected<void, std::string> finish();

private:
    PackageWriter(int fd, std::uint64_t limit) : fd_(fd), limit_(limit) {}
    int fd_ = -1;
    std::uint64_t limit_ = 0;
    std::uint64_t size_ = 0;
    bool over_limit_ = false;
    bool failed_ = false;
};

// A complete package file, mapped read-only for as long as the object lives.
class MappedPackage {
public:
    static std::expected<MappedPackage, std::string> open(const std::filesystem::path& path);
    ~MappedPackage();
    MappedPackage(MappedPackage&& other) noexcept;
    MappedPackage& operator=(MappedPackage&&) = delete;
    MappedPackage(const MappedPackage&) = delete;
    MappedPackage& operator=(const MappedPackage&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedPackage(void* data, std::size_t size) : data_(data), size_(size) {}
    void* data_ = nullptr;  // null for an empty file
    std::size_t size_ = 0;
};

}  // namespace tolvarium
