#include "support/crypto/wipe.hpp"

#include <openssl/crypto.h>

namespace tolvarium {

void wipe_bytes(void* data, std::size_t size) noexcept {
    if (size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace tolvarium
