#pragma once
// The field cipher: each secret field is stored on its own as standard padded Base64 of
// nonce (12 random bytes) + AES-256-GCM ciphertext + tag (16 bytes), without associated data.
// The empty text is never encrypted: it stays empty both ways.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vault/secret_key.hpp"

namespace tolvarium {

// Keeps one key's AES schedule across many fields (a list decrypts thousands of them), and its
// working buffers too, so that decrypting a field in place allocates nothing once warmed up.
// Not thread-safe: use one per thread.
class FieldCipher {
public:
    explicit FieldCipher(const SecretKey& key);
    ~FieldCipher();
    FieldCipher(const FieldCipher&) = delete;
    FieldCipher& operator=(const FieldCipher&) = delete;

    // The encrypted field text, or the cipher library's error text.
    std::expected<std::string, std::string> encrypt(std::string_view plaintext);
    // The same field text written into `out`, replacing what it held and reusing its storage, so
    // that sealing the fields of many entries into the same texts allocates nothing once warmed
    // up. Every call draws a nonce of its own. On failure `out` is emptied.
    std::expected<void, std::string> encrypt_into(std::string_view plaintext, std::string& out);
    // The plaintext, or one of: the Base64 decoder's message, "Ciphertext demasiado corto",
    // "Descifrado fallido — contraseña incorrecta o datos corruptos", the UTF-8 decoder's message.
    std::expected<std::string, std::string> decrypt(std::string_view field);
    // Replaces `field` by its plaintext and answers true, reusing the text's own storage (the
    // plaintext is always shorter than its Base64 form). When the field does not decrypt, for any
    // of decrypt's reasons, it is left exactly as stored and the answer is false. The empty text
    // stays empty and answers true.
    bool decrypt_in_place(std::string& field);
    // Writes the plaintext of `field` into `out` and answers true; when it does not decrypt,
    // leaves `out` as it was and answers false. A list reads the stored text straight from its row
    // this way, so that only the (shorter) plaintext is ever copied. `field` may view `out`.
    bool decrypt_into(std::string_view field, std::string& out);
    // The most bytes the plaintext of `field` can take: the room decrypt_to needs.
    static std::size_t plaintext_capacity(std::string_view field) { return (field.size() + 3) / 4 * 3; }
    // Writes the plaintext of `field` into `out`, which has room for plaintext_capacity(field)
    // bytes, and answers its length; when it does not decrypt, answers nothing and leaves no
    // plaintext in `out`. A list decrypts straight into the storage that keeps its texts this way.
    // `field` must not overlap `out`.
    std::optional<std::size_t> decrypt_to(std::string_view field, char* out);

private:
    // Decrypts into the plaintext buffer; answers the failure text, or nothing on success.
    std::optional<std::string> open(std::string_view field);
    // Decodes `field` into the raw buffer and checks that it can hold a nonce and a tag; answers
    // the failure text, or nothing.
    std::optional<std::string> decode(std::string_view field);
    // Decrypts the decoded field into `out` (room for its body) and checks that the plaintext is
    // UTF-8; on failure, answers why and leaves `out` zeroed.
    std::optional<std::string> decrypt_decoded(char* out);
    // Zeroes the plaintext buffer once its content has been handed on.
    void wipe_plaintext();

    struct Contexts;
    std::unique_ptr<Contexts> ctx_;
};

std::expected<std::string, std::string> encrypt_field(std::string_view plaintext, const SecretKey& key);
std::expected<std::string, std::string> decrypt_field(std::string_view field, const SecretKey& key);

inline constexpr std::string_view kDecryptFailed = "Descifrado fallido — contraseña incorrecta o datos corruptos";

}  // namespace tolvarium
