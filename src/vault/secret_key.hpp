#pragma once
// A 32-byte symmetric key whose bytes are overwritten with zeros whenever the value is replaced or
// destroyed. The vault key, team keys and single-purpose keys all travel as SecretKey.

#include <array>
#include <cstdint>
#include <span>

namespace tolvarium {

class SecretKey {
public:
    static constexpr std::size_t kSize = 32;

    SecretKey() { bytes_.fill(0); }
    explicit SecretKey(std::span<const std::uint8_t, kSize> bytes);
    ~SecretKey() { wipe(); }
    SecretKey(const SecretKey& other) : SecretKey(other.bytes()) {}
    SecretKey& operator=(const SecretKey& other);
    // Moving copies the bytes and wipes the source, so no stale copy stays behind.
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;

    std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
    std::span<std::uint8_t, kSize> mutable_bytes() { return bytes_; }

    void wipe() noexcept;

    bool operator==(const SecretKey& other) const;

private:
    std::array<std::uint8_t, kSize> bytes_;
};

}  // namespace tolvarium
