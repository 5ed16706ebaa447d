#pragma once
// Checks a minisign signature against a minisign public key before anything is installed.
//
// The public key is given as the Base64 of a minisign public-key file (an untrusted comment line
// and the Base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key); the signature as the text of a
// minisign signature file (untrusted comment, Base64 of algorithm + key id + 64-byte signature,
// "trusted comment: ..." and the Base64 of the global signature over the signature and the
// trusted comment). Both algorithms are accepted: "Ed" signs the bytes themselves, "ED" their
// BLAKE2b-512 hash. Every failure is a text the update prompt shows as it is.

#include <expected>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr const char* kUpdateKeyInvalid = "La clave pública de las actualizaciones no es válida";
inline constexpr const char* kUpdateUnsigned = "La actualización no está firmada";
inline constexpr const char* kUpdateSignatureMalformed = "La firma de la actualización no es válida";
inline constexpr const char* kUpdateSignedByOtherKey = "La actualización está firmada con otra clave";
inline constexpr const char* kUpdateSignatureMismatch =
    "La firma no corresponde al paquete descargado: la actualización no se instala";

// Succeeds only when `signature_file` is a well-formed signature made by the key of
// `public_key_base64` over exactly `bytes`, its trusted comment included. An empty signature
// answers kUpdateUnsigned.
std::expected<void, std::string> verify_minisign(std::string_view bytes, std::string_view signature_file,
                                                 std::string_view public_key_base64);

}  // namespace tolvarium
