/*
 * Hashes bytes with Crypto++ in one call, keeping no state between calls.
 */
#include "server/Digest.h"

#include <cryptopp/sha.h>

namespace server {

std::string sha1(std::string_view bytes) {
    // Full size beforehand: CalculateDigest writes raw bytes, not hex, straight into it.
    std::string digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

}  // namespace server
