// How the store keeps credentials. Clients log in with the SHA-1 digest of
// the password, so that digest is what the password is to the server: the
// store keeps only a salted PBKDF2 hash of it, never the digest itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// PBKDF2-HMAC-SHA256 work factor for new users; each user row keeps its own,
// so raising it later does not lock anybody out.
inline constexpr std::uint32_t kPasswordIterations = 600000;
// The fewest `user add --iterations` accepts: cheap users for tests and
// benchmarks, whose logins must not each cost a quarter of a second.
inline constexpr std::uint32_t kMinimumPasswordIterations = 1000;

// Clients send the SHA-1 digest of the password: 20 bytes.
inline constexpr std::size_t kPasswordDigestBytes = 20;
// The one reason of every refused login: it tells nobody which names exist.
inline constexpr const char* kWrongLogin = "Wrong user name or password.";

struct PasswordHash {
    std::string salt;  // 16 random bytes
    std::string hash;  // 32 bytes
    std::uint32_t iterations = kPasswordIterations;
};

// A fresh salt and the hash of `passwordDigest` under it.
PasswordHash hashPasswordDigest(std::string_view passwordDigest, std::uint32_t iterations = kPasswordIterations);

// Compares in constant time.
bool matches(const PasswordHash& stored, std::string_view passwordDigest);

}  // namespace server
