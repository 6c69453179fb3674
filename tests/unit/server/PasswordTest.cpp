/*
 * Checks password hashing on its own and then logins against a store. Clients present the SHA-1
 * digest of a password, and the store keeps a salted, iterated hash of that digest. The tests
 * cover which logins are accepted, what the refusals reveal, what ends up in the store's files and
 * how much processor time a check takes.
 */
#include "server/Password.h"
#include "tests/unit/server/StoreFixture.h"

#include <ctime>

using namespace server;

namespace {

// Turns two hex digits at a time into one byte, so "55ac" becomes the bytes 0x55 and 0xac. An odd
// last digit is ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

TEST(ZarnServerPassword, HashIsSaltedPbkdf2HmacSha256) {
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256 of "passwd" with salt "salt", one iteration.
    PasswordHash known{"salt", fromHex("55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"), 1};
    EXPECT_TRUE(matches(known, "passwd"));
    EXPECT_FALSE(matches(known, "passwe"));
    EXPECT_FALSE(matches(known, ""));

    auto first = hashPasswordDigest(sha1("pw"));
    EXPECT_EQ(first.iterations, kPasswordIterations);
    EXPECT_EQ(first.salt.size(), 16u);
    EXPECT_EQ(first.hash.size(), 32u);
    EXPECT_TRUE(matches(first, sha1("pw")));
    // The salt and the iteration count travel with the hash, so matches() needs no other settings
    // to check a hash made with a different count.
    auto second = hashPasswordDigest(sha1("pw"), 1000);
    EXPECT_NE(second.salt, first.salt) << "a fresh salt each time";
    EXPECT_TRUE(matches(second, sha1("pw")));
    EXPECT_FALSE(matches(second, sha1("Pw")));
}

using ZarnServerLogin = StoreFixture;

TEST_F(ZarnServerLogin, AcceptsOnlyTheDigestOfTheRightPassword) {
    EXPECT_NO_THROW(store->login("alice", sha1("alice-pw")));
    EXPECT_NO_THROW(store->login("bob", sha1("bob-pw")));

    // One message for all refusals, so the answer doesn't tell whether the name or the password
    // was wrong.
    const std::string reason = "Wrong user name or password.";
    EXPECT_EQ(refusalOf([&] { store->login("alice", sha1("bob-pw")); }), reason);
    EXPECT_EQ(refusalOf([&] { store->login("alice", "alice-pw"); }), reason) << "the password itself is not the key";
    EXPECT_EQ(refusalOf([&] { store->login("Alice", sha1("alice-pw")); }), reason);
    EXPECT_EQ(refusalOf([&] { store->login("carol", sha1("alice-pw")); }), reason) << "unknown users alike";
    EXPECT_EQ(refusalOf([&] { store->login("alice", ""); }), reason);

    store->removeUser("alice");
    EXPECT_EQ(refusalOf([&] { store->login("alice", sha1("alice-pw")); }), reason);
}

TEST_F(ZarnServerLogin, StoreFilesHoldNeitherPasswordNorDigest) {
    const std::string password = "correct horse battery staple";
    addUser("dora", password);
    store->login("dora", sha1(password));
    auto digest = sha1(password);
    std::string hex;
    // The digest is also searched for as lower-case hex text, in case it was written out readably.
    for (unsigned char c : digest) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];

    auto bytes = allBytesIn(dir.path());
    EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(bytes.find(digest), std::string::npos);
    EXPECT_EQ(bytes.find(hex), std::string::npos);
    // Without this check the searches above would also pass on an empty result.
    EXPECT_NE(bytes.find("dora"), std::string::npos) << "the search does look at the store's files";
}

// A check costs what the hash of the user with the most iterations costs,
// whoever logs in: timing tells neither which names exist nor whose hash is
// cheap. Measured in the processor time of the checking thread, which a busy
// machine does not stretch as it stretches the wall clock.
TEST_F(ZarnServerLogin, EveryCheckTakesAsLongAsTheCostliestUsersHash) {
    // Raises the highest iteration count in the store, which sets the cost that the other logins
    // have to match.
    store->addUser("costly", hashPasswordDigest(sha1("costly-pw"), 200000));
    auto timed = [&](const std::string& user, const std::string& password) {
        // Counts only the processor time of the calling thread, so the hash has to be computed in
        // that thread to be measured.
        auto processorSeconds = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        };
        double begin = processorSeconds();
        // refusalOf takes up the refusal of a wrong login, so the time is returned in either case.
        refusalOf([&] { store->login(user, sha1(password)); });
        return processorSeconds() - begin;
    };
    double costly = timed("costly", "costly-pw");
    // Half the costly time leaves room for variations in measurement, while a login that skipped
    // the extra work would fall far below it.
    EXPECT_GT(timed("alice", "alice-pw"), costly / 2) << "a cheap user's login";
    EXPECT_GT(timed("alice", "wrong"), costly / 2) << "a cheap user's wrong password";
    EXPECT_GT(timed("carol", "any"), costly / 2) << "an unknown user";
}
