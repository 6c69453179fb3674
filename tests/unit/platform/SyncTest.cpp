#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

using platform::Event;
using platform::Thread;

TEST(EventTest, IsAutoResetAndTimesOut) {
    Event event;
    EXPECT_FALSE(event.waitFor(10));
    event.set();
    event.set();  // a set event stays set once, not twice
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(10));
}

TEST(ThreadTest, JoinWaitsForTheBodyAndEventsCrossThreads) {
    Event started, release, first, second;
    std::atomic<int> steps{0};
    Thread thread;
    EXPECT_FALSE(thread.started());
    thread.start([&] {
        started.set();
        release.wait();
        ++steps;
        first.set();
        second.set();
    });
    EXPECT_TRUE(thread.started());
    ASSERT_TRUE(started.waitFor(5000));
    EXPECT_NE(Thread::currentId(), 0);
    release.set();
    EXPECT_TRUE(first.waitFor(5000));
    EXPECT_TRUE(second.waitFor(5000));
    thread.join();
    EXPECT_EQ(steps, 1);
    thread.join();  // a second join does nothing
}

TEST(CriticalSectionTest, IsRecursive) {
    platform::CriticalSection section;
    platform::Lock outer(section);
    platform::Lock inner(section);
    SUCCEED();
}
