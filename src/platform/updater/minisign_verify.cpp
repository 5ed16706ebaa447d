/*
 * Decides in memory whether the given bytes were signed by the given key, and answers with the
 * text of the first check that fails. The public key is parsed first, then the signature file,
 * each into a struct of fixed-size arrays. After the key ids are compared, signed_by runs twice:
 * over the package or its hash, then over the first signature joined with the trusted comment. The
 * parsers answer nullopt on a wrong line count, prefix or length, so the checks can rely on
 * completely filled arrays.
 */
#include "platform/updater/minisign_verify.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <sodium.h>
#include <vector>

#include "support/base64.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kKeyIdSize = 8;

struct PublicKey {
    std::array<unsigned char, kKeyIdSize> key_id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// `signature` covers the package or its hash, while `global_signature` covers the bytes of
// `signature` followed by `trusted_comment`.
struct Signature {
    bool prehashed = false;
    std::array<unsigned char, kKeyIdSize> key_id{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// The lines of a minisign file; a final newline ends the last line, a "\r" before "\n" is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    // "a\r\nb\n" gives "a" and "b": after the last newline the text is empty and the loop ends
    // without an extra empty line. Without a final newline, find answers npos and substr takes all
    // that is left.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Base64 is undone twice: once for the whole key file, then for its second line, which holds the
// raw key.
std::optional<PublicKey> parse_public_key(std::string_view public_key_base64) {
    auto file = decode(public_key_base64);
    if (!file) return std::nullopt;
    auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:")) return std::nullopt;
    auto raw = decode(lines[1]);
    // The raw key is 2 + 8 + 32 = 42 bytes. The size is tested before the two algorithm letters
    // are read, so the indexing stays in bounds.
    if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key;
    std::copy_n(raw->begin() + 2, kKeyIdSize, key.key_id.begin());
    std::copy_n(raw->begin() + 2 + kKeyIdSize, key.key.size(), key.key.begin());
    return key;
}

std::optional<Signature> parse_signature(std::string_view file) {
    auto lines = lines_of(file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    // The trusted prefix includes its final space, so a line without that space is refused.
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted)) {
        return std::nullopt;
    }
    auto raw = decode(lines[1]);
    // 2 + 8 + 64 = 74 bytes. The second letter is left to the next test, because it selects the
    // algorithm.
    if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_BYTES || (*raw)[0] != 'E') return std::nullopt;
    Signature signature;
    if ((*raw)[1] == 'D') {
        signature.prehashed = true;
    } else if ((*raw)[1] != 'd') {
        return std::nullopt;
    }
    std::copy_n(raw->begin() + 2, kKeyIdSize, signature.key_id.begin());
    std::copy_n(raw->begin() + 2 + kKeyIdSize, crypto_sign_BYTES, signature.signature.begin());
    // Kept without its prefix, since the global signature covers only the comment's own text.
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return std::nullopt;
    std::copy(global->begin(), global->end(), signature.global_signature.begin());
    return signature;
}

// `signature` must point at crypto_sign_BYTES bytes, as no length is passed for it. libsodium
// answers 0 for a valid signature.
bool signed_by(const unsigned char* signature, const unsigned char* message, std::size_t length,
               const PublicKey& key) {
    return crypto_sign_verify_detached(signature, message, length, key.key.data()) == 0;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view bytes, std::string_view signature_file,
                                                 std::string_view public_key_base64) {
    // sodium_init answers 1 when the library is already set up, so only a negative value is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) return std::unexpected(std::string(kUpdateSignatureMismatch));
    std::optional<PublicKey> key = parse_public_key(public_key_base64);
    if (!key) return std::unexpected(std::string(kUpdateKeyInvalid));
    if (signature_file.empty()) return std::unexpected(std::string(kUpdateUnsigned));
    std::optional<Signature> signature = parse_signature(signature_file);
    if (!signature) return std::unexpected(std::string(kUpdateSignatureMalformed));
    // The id is just a label that allows a clearer message for a package signed with another key.
    // The proof comes from the signature checks below.
    if (signature->key_id != key->key_id) return std::unexpected(std::string(kUpdateSignedByOtherKey));

    const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    // Declared outside the branch because `message` may point into it until the first check is
    // done. The hash takes no key and has the full 64 bytes.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    if (signature->prehashed) {
        crypto_generichash(digest.data(), digest.size(), message, length, nullptr, 0);
        message = digest.data();
        length = digest.size();
    }
    if (!signed_by(signature->signature.data(), message, length, *key)) {
        return std::unexpected(std::string(kUpdateSignatureMismatch));
    }
    // The trusted comment is signed together with the signature, so it cannot be swapped.
    std::string global_input(reinterpret_cast<const char*>(signature->signature.data()), signature->signature.size());
    // The order matters: 64 signature bytes, then the comment. A 10-byte comment makes a 74-byte
    // input.
    global_input += signature->trusted_comment;
    if (!signed_by(signature->global_signature.data(), reinterpret_cast<const unsigned char*>(global_input.data()),
                   global_input.size(), *key)) {
        return std::unexpected(std::string(kUpdateSignatureMismatch));
    }
    return {};
}

}  // namespace tolvarium
