/*
 * Checks how long a login has to wait after refused attempts, counted per user name and per
 * connection. The tests pass the current time into each call instead of sleeping, so they can jump
 * ahead and get exact results.
 */
#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

using server::LoginThrottle;
using Milliseconds = LoginThrottle::Milliseconds;

TEST(ZarnServerLoginThrottle, EachRefusalDoublesTheWaitOfItsUserUpToABoundUntilItIsForgotten) {
    LoginThrottle throttle(Milliseconds(100));
    auto now = LoginThrottle::Clock::now();
    EXPECT_EQ(throttle.delayFor("mallory", 0, now), Milliseconds(0)) << "no refusal yet";
    // The wait is the base of 100 ms doubled for each further refusal and capped at 32 times the
    // base, so the seventh refusal still gives 3200 ms.
    const std::vector<Milliseconds> waits{Milliseconds(100), Milliseconds(200), Milliseconds(400),
                                          Milliseconds(800), Milliseconds(1600), Milliseconds(3200),
                                          Milliseconds(3200)};
    for (std::size_t refusals = 1; refusals <= waits.size(); ++refusals) {
        throttle.refused("mallory", now);
        EXPECT_EQ(throttle.delayFor("mallory", 0, now), waits[refusals - 1]) << refusals << " refusals";
    }
    EXPECT_EQ(throttle.delayFor("alice", 0, now), Milliseconds(0)) << "another user, from wherever";

    // One millisecond past the limit, so the refusals are surely forgotten.
    auto later = now + LoginThrottle::kForgetAfter + Milliseconds(1);
    EXPECT_EQ(throttle.delayFor("mallory", 0, later), Milliseconds(0)) << "quiet for long enough";
    throttle.refused("mallory", later);
    EXPECT_EQ(throttle.delayFor("mallory", 0, later), Milliseconds(100)) << "and counted afresh";
}

TEST(ZarnServerLoginThrottle, AConnectionsOwnRefusalsSlowItWhateverUserItNamesNext) {
    LoginThrottle throttle(Milliseconds(100));
    auto now = LoginThrottle::Clock::now();
    // The second argument is the number of refusals on this connection. It counts even though no
    // refusal is recorded for the name.
    EXPECT_EQ(throttle.delayFor("alice", 1, now), Milliseconds(100));
    EXPECT_EQ(throttle.delayFor("alice", 2, now), Milliseconds(200));
    for (int refusal = 0; refusal < 3; ++refusal) throttle.refused("alice", now);
    // Three refusals of the user give 400 ms and one of the connection gives 100. The longer wait
    // applies, not the sum of 500.
    EXPECT_EQ(throttle.delayFor("alice", 1, now), Milliseconds(400)) << "the user's wait, when longer";
}

TEST(ZarnServerLoginThrottle, ManyUserNamesKeepTheTableBounded) {
    LoginThrottle throttle(Milliseconds(100));
    auto start = LoginThrottle::Clock::now();
    // The loop runs to kMostUsers inclusive, one name more than the table holds. Each refusal
    // comes a millisecond after the last, which makes u0 the oldest and the one dropped, while u1
    // stays.
    for (std::size_t user = 0; user <= LoginThrottle::kMostUsers; ++user)
        throttle.refused("u" + std::to_string(user), start + Milliseconds(user));
    EXPECT_EQ(throttle.delayFor("u0", 0, start + Milliseconds(LoginThrottle::kMostUsers)), Milliseconds(0))
        << "the quietest name made room";
    EXPECT_EQ(throttle.delayFor("u1", 0, start + Milliseconds(LoginThrottle::kMostUsers)), Milliseconds(100));
}
