#include "minisign.hpp"

#include "support/base64.hpp"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>

namespace tolvarium::standins {

MinisignKey::MinisignKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
}

MinisignKey::~MinisignKey() { sodium_memzero(secret_key_.data(), secret_key_.size()); }

std::string MinisignKey::key_id_hex() const {
    // minisign reads the id as a little-endian 64-bit number when it prints it.
    std::string out;
    char digits[3];
    for (auto it = key_id_.rbegin(); it != key_id_.rend(); ++it) {
        std::snprintf(digits, sizeof digits, "%02X", *it);
        out += digits;
    }
    return out;
}

std::string MinisignKey::public_key_base64() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    raw.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
    return base64_encode(raw);
}

std::string MinisignKey::public_key_file() const {
    return "untrusted comment: minisign public key " + key_id_hex() + "\n" + public_key_base64() + "\n";
}

std::string MinisignKey::sign_file(std::string_view bytes, std::string_view file_name, std::int64_t timestamp,
                                   bool prehashed) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    if (prehashed) {
        crypto_generichash(digest.data(), digest.size(), message, length, nullptr, 0);
        message = digest.data();
        length = digest.size();
    }
    std::array<unsigned char, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message, length, secret_key_.data());
    std::string signature_line = prehashed ? "ED" : "Ed";
    signature_line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    signature_line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    const std::string trusted = "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file_name);
    std::string global_input(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_input += trusted;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), secret_key_.data());

    return "untrusted comment: signature from minisign secret key\n" + base64_encode(signature_line) +
           "\ntrusted comment: " + trusted + "\n" +
           base64_encode(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) +
           "\n";
}

}  // namespace tolvarium::standins
