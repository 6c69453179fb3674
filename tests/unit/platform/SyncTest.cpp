#include "platform/pool.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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

// Every index of every job is taken exactly once, by the workers or the
// caller, whatever the job's size; a pool without workers runs it all in finish.
TEST(WorkerPoolTest, EachJobCallsItsBodyOnceForEveryIndex) {
    for (unsigned workers : {0u, 3u}) {
        platform::WorkerPool pool(workers);
        for (std::size_t count : {0u, 1u, 2u, 1000u}) {
            std::vector<std::atomic<int>> calls(count);
            pool.start(count, [&](std::size_t index) { ++calls[index]; });
            pool.finish();
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i], 1) << workers << " " << count << " " << i;
        }
    }
}

TEST(WorkerPoolTest, AJobLeftUnfinishedEndsBeforeThePool) {
    std::vector<int> values(500, 0);
    {
        platform::WorkerPool pool(2);
        pool.start(values.size(), [&](std::size_t index) { values[index] = static_cast<int>(index); });
    }
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], static_cast<int>(i));
}

// Readers hold the lock together: a second reader enters while the first
// still holds it.
TEST(ReadWriteLockTest, ReadersShareIt) {
    platform::ReadWriteLock lock;
    Event entered, release;
    Thread reader;
    reader.start([&] {
        platform::SharedLock shared(lock);
        entered.set();
        release.wait();
    });
    EXPECT_TRUE(entered.waitFor(5000));
    {
        platform::SharedLock alsoShared(lock);
        release.set();
    }
    reader.join();
    platform::ExclusiveLock alone(lock);  // once the readers are gone
}
