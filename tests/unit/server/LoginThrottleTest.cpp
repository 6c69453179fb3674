#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

using server::LoginThrottle;
using Milliseconds = LoginThrottle::Milliseconds;

TEST(ZarnServerLoginThrottle, EachRefusalDoublesTheWaitOfItsAddressUpToABoundUntilItIsForgotten) {
    LoginThrottle throttle(Milliseconds(100));
    auto now = LoginThrottle::Clock::now();
    EXPECT_EQ(throttle.delayFor("10.0.0.1", now), Milliseconds(0)) << "no refusal yet";
    const std::vector<Milliseconds> waits{Milliseconds(100), Milliseconds(200), Milliseconds(400),
                                          Milliseconds(800), Milliseconds(1600), Milliseconds(3200),
                                          Milliseconds(3200)};
    for (std::size_t refusals = 1; refusals <= waits.size(); ++refusals) {
        throttle.refused("10.0.0.1", now);
        EXPECT_EQ(throttle.delayFor("10.0.0.1", now), waits[refusals - 1]) << refusals << " refusals";
    }
    EXPECT_EQ(throttle.delayFor("10.0.0.2", now), Milliseconds(0)) << "another address";

    auto later = now + LoginThrottle::kForgetAfter + Milliseconds(1);
    EXPECT_EQ(throttle.delayFor("10.0.0.1", later), Milliseconds(0)) << "quiet for long enough";
    throttle.refused("10.0.0.1", later);
    EXPECT_EQ(throttle.delayFor("10.0.0.1", later), Milliseconds(100)) << "and counted afresh";
}

TEST(ZarnServerLoginThrottle, ManyAddressesKeepTheTableBounded) {
    LoginThrottle throttle(Milliseconds(100));
    auto start = LoginThrottle::Clock::now();
    for (std::size_t address = 0; address <= LoginThrottle::kMostAddresses; ++address)
        throttle.refused("a" + std::to_string(address), start + Milliseconds(address));
    EXPECT_EQ(throttle.delayFor("a0", start + Milliseconds(LoginThrottle::kMostAddresses)), Milliseconds(0))
        << "the quietest address made room";
    EXPECT_EQ(throttle.delayFor("a1", start + Milliseconds(LoginThrottle::kMostAddresses)), Milliseconds(100));
}
