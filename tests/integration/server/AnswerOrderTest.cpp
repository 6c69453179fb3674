// What a client is told about an archive never goes backwards: an answer's
// summary is never older than a notification that reached the same
// connection before it. The provider stores both in its cache, so a stale
// answer would make it offer a stale file for the next check-in.
#include "tests/integration/server/ServerFixture.h"

#include <atomic>
#include <thread>

namespace {

// The part of a summary that changes here: the tip revision's number and
// who holds the lock.
struct State {
    int revision = 0;
    std::string lockedBy;
    bool operator==(const State&) const = default;
};

State stateOf(const SkinnyLogfileInfo& summary) {
    std::string text(summary.defaultRevisionString.get());  // "1.n"
    return {std::stoi(text.substr(2)), summary.lockedByString.get()};
}

// The summary a message carries, if it is a notification or an answer that has one.
std::optional<std::pair<bool, State>> summaryIn(const ServerResponseMessage& message) {
    auto notified = [&](const auto& typed) { return std::make_pair(true, stateOf(typed.summary)); };
    auto answered = [&](const auto& typed) { return std::make_pair(false, stateOf(typed.summary)); };
    switch (message.getMessageType()) {
        case ServerNotificationCheckIn::messageType:
            return notified(static_cast<const ServerNotificationCheckIn&>(message));
        case ServerNotificationCheckOut::messageType:
            return notified(static_cast<const ServerNotificationCheckOut&>(message));
        case ServerNotificationArchiveUpdate::messageType:
            return notified(static_cast<const ServerNotificationArchiveUpdate&>(message));
        case ServerNotificationArchiveRefresh::messageType:
            return notified(static_cast<const ServerNotificationArchiveRefresh&>(message));
        case ServerResponseGetRevision::messageType:
            return answered(static_cast<const ServerResponseGetRevision&>(message));
        case ServerResponseCheckIn::messageType:
            return answered(static_cast<const ServerResponseCheckIn&>(message));
        case ServerResponseLock::messageType:
            return answered(static_cast<const ServerResponseLock&>(message));
        case ServerResponseUnlock::messageType:
            return answered(static_cast<const ServerResponseUnlock&>(message));
    }
    return std::nullopt;
}

// Follows one connection's stream and counts the answers that are older
// than the last notification before them. Only one user locks and unlocks,
// so at one revision a differing lock state can only be an older one.
struct StreamCheck {
    std::optional<State> notified;
    int answers = 0, stale = 0;

    void see(const ServerResponseMessage& message) {
        auto found = summaryIn(message);
        if (!found) return;
        auto [isNotification, state] = *found;
        if (isNotification) {
            notified = state;
            return;
        }
        ++answers;
        if (notified && (state.revision < notified->revision ||
                         (state.revision == notified->revision && !(state == *notified))))
            ++stale;
    }
};

}  // namespace

using ServerAnswerOrder = OnEachStore<ServerFixture>;
INSTANTIATE_TEST_SUITE_P(, ServerAnswerOrder, eachStore(), storeName);

// alice checks in without a lock (the archive does not check locks) as fast
// as she can, while bob gets, locks and unlocks the same file.
TEST_P(ServerAnswerOrder, NoAnswerIsOlderThanANotificationBeforeIt) {
    auto alice = listening("alice", src);
    auto bob = listening("bob", src);
    auto create = request::create(src, "f.txt", "0\n");
    create.commandArgs.attributesGiven = true;
    create.commandArgs.attributeBits = 0;
    alice->exchange(create);
    bob->next();  // the create notification

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    auto drain = [](WireClient& client, StreamCheck& check, const ClientRequestMessage& request) {
        int number = client.sendTransaction(request);
        for (auto message = client.next();; message = client.next()) {
            check.see(*message);
            if (message->getMessageType() == ServerResponseTransactionEnd::messageType &&
                static_cast<const ServerResponseTransactionEnd&>(*message).transactionNumber.get() == number)
                return;
        }
    };
    StreamCheck aliceCheck, bobCheck;
    std::thread checkingIn([&] {
        for (int round = 1; !done; ++round) drain(*alice, aliceCheck, request::checkIn(src, "f.txt", std::to_string(round)));
    });
    for (int round = 0; round < kRounds; ++round) {
        drain(*bob, bobCheck, request::get(src, "f.txt"));
        drain(*bob, bobCheck, request::lock(src, "f.txt"));
        drain(*bob, bobCheck, request::unlock(src, "f.txt"));
    }
    done = true;
    checkingIn.join();

    EXPECT_GT(aliceCheck.answers, 10);
    EXPECT_EQ(aliceCheck.stale, 0) << "of " << aliceCheck.answers << " check-in answers";
    EXPECT_EQ(bobCheck.stale, 0) << "of " << bobCheck.answers << " answers to gets, locks and unlocks";
}
