// A server killed in the middle of a stream of check-ins, and restarted:
// every check-in it acknowledged is there, whole, and nothing half-written.
#include "tests/integration/server/ServerFixture.h"

#include <atomic>
#include <thread>

namespace {

// The letter repeats after 26 revisions, but the number in the first line keeps each content
// unique, so a revision stored under another's number is noticed.
std::string contentOfRevision(int number) {
    return "revision " + std::to_string(number) + "\n" + std::string(4000, static_cast<char>('a' + number % 26));
}

}  // namespace

using ServerDurability = OnEachStore<ServerFixture>;
INSTANTIATE_TEST_SUITE_P(, ServerDurability, eachStore(), storeName);

TEST_P(ServerDurability, KilledServerLosesNoAcknowledgedCheckIn) {
    // Lives outside the block because it is compared with the restarted server's revisions.
    std::atomic<int> acknowledged{1};
    {
        auto alice = loggedIn("alice");
        alice->exchange(request::create(src, "a.txt", contentOfRevision(1)));
        alice->exchange(request::lock(src, "a.txt"));
        std::thread writer([&] {
            try {
                // Has no end of its own: the loop stops when the killed server breaks the
                // exchange, or at an unexpected answer.
                for (int number = 2;; ++number) {
                    auto answers = alice->exchange(request::checkIn(src, "a.txt", contentOfRevision(number), true));
                    if (codes(answers) != std::vector<int>{ServerResponseCheckIn::messageType}) return;
                    acknowledged = number;
                }
            } catch (const std::exception&) {
                // The server is gone.
            }
        });
        // A plain loop with a deadline, not an ASSERT: returning here would destroy a joinable
        // thread and terminate the program. The count is asserted after the join.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (acknowledged < 25 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The kill has to come before the join, since the writer runs until its connection breaks.
        server->kill();
        writer.join();
    }
    ASSERT_GE(acknowledged, 25);

    start();
    auto alice = loggedIn("alice");
    auto info = the<ServerResponseGetLogfileInfo>(alice->exchange(request::logfileInfo(src, "a.txt"))).logfileInfo;
    int revisions = static_cast<int>(info.revisions.revisionHeaders.size());
    // Killed with 25 acknowledged, the server may have stored check-in 26 without getting its
    // answer out, so 25 or 26 revisions are right.
    EXPECT_GE(revisions, acknowledged);
    EXPECT_LE(revisions, acknowledged + 1) << "at most the check-in that was not yet acknowledged";
    // Includes a last revision that was never acknowledged: if it is listed, it must be whole.
    for (int number = 1; number <= revisions; ++number) {
        auto answers = alice->exchange(request::get(src, "a.txt", "1." + std::to_string(number)));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        EXPECT_EQ(std::string(content.begin(), content.end()), contentOfRevision(number)) << number;
    }
    auto listing = alice->exchange(request::registerFor(src));
    const auto& summary = the<ServerResponseRegisterClientListener>(listing).summaries.at(0);
    const auto& digest = summary.defaultRevisionDigest.get();
    // The digest must belong to the newest revision found, so the summary and the stored content
    // agree after the restart.
    EXPECT_EQ(std::string(digest.begin(), digest.end()), server::sha1(contentOfRevision(revisions)));
    EXPECT_EQ(summary.lockedRevisions.get(),
              (std::map<std::string, std::string>{{"alice", "1." + std::to_string(revisions)}}))
        << "the lock kept by the last check-in";
}
