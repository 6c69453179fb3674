/*
 * Hashes password digests for storage and checks them at login. Both go through derive:
 * hashPasswordDigest with a fresh salt, matches with the salt and iteration count stored beside
 * the hash, so that rows made with another count still verify. A check costs the full count
 * whether or not the digest matches.
 */
#include "server/Password.h"

#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

namespace server {

namespace {

constexpr std::size_t kSaltSize = 16;

const CryptoPP::byte* bytes(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

std::string derive(std::string_view digest, std::string_view salt, std::uint32_t iterations) {
    std::string key(CryptoPP::SHA256::DIGESTSIZE, '\0');
    // The 0 after the key is a purpose byte that PBKDF2 ignores; the last 0 sets no time target,
    // so the iterations alone decide the work.
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256>().DeriveKey(reinterpret_cast<CryptoPP::byte*>(key.data()), key.size(),
                                                              0, bytes(digest), digest.size(), bytes(salt), salt.size(),
                                                              iterations, 0);
    return key;
}

}  // namespace

PasswordHash hashPasswordDigest(std::string_view passwordDigest, std::uint32_t iterations) {
    PasswordHash result;
    result.salt.resize(kSaltSize);
    CryptoPP::OS_GenerateRandomBlock(false, reinterpret_cast<CryptoPP::byte*>(result.salt.data()), kSaltSize);
    result.iterations = iterations;
    result.hash = derive(passwordDigest, result.salt, iterations);
    return result;
}

bool matches(const PasswordHash& stored, std::string_view passwordDigest) {
    std::string candidate = derive(passwordDigest, stored.salt, stored.iterations);
    // Sizes first, since VerifyBufsEqual reads candidate.size() bytes of both.
    return candidate.size() == stored.hash.size() &&
           CryptoPP::VerifyBufsEqual(bytes(candidate), bytes(stored.hash), candidate.size());
}

}  // namespace server
