#pragma once
// A minisign key pair made at start for signing the update feed's packages.
//
// Signatures are the legacy "Ed" form (Ed25519 over the file's bytes) or, when asked, the
// pre-hashed "ED" form (Ed25519 over the file's BLAKE2b-512 hash); both carry a trusted comment
// and a global Ed25519 signature over the file signature followed by the trusted comment. Texts are
// the files minisign itself writes (untrusted comment line, Base64 line, trusted comment line,
// Base64 line). The secret key is wiped when the object goes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarium::standins {

class MinisignKey {
public:
    MinisignKey();  // a fresh random key pair and key id
    ~MinisignKey();
    MinisignKey(const MinisignKey&) = delete;
    MinisignKey& operator=(const MinisignKey&) = delete;

    // The public-key file: "untrusted comment: minisign public key {ID}\n{Base64}\n".
    std::string public_key_file() const;
    // The Base64 line alone ("Ed" + key id + 32-byte public key).
    std::string public_key_base64() const;
    // The key id as minisign prints it (16 upper-case hexadecimal digits).
    std::string key_id_hex() const;

    // The signature file of `bytes` with the trusted comment "timestamp:{t}\tfile:{name}".
    std::string sign_file(std::string_view bytes, std::string_view file_name, std::int64_t timestamp,
                          bool prehashed = false) const;

private:
    std::array<unsigned char, 32> public_key_{};
    std::array<unsigned char, 64> secret_key_{};
    std::array<unsigned char, 8> key_id_{};
};

}  // namespace tolvarium::standins
