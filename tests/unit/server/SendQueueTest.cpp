#include "server/SendQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

using server::CommitNumber;
using server::MessagePart;
using server::SendQueue;

namespace {

MessagePart part(const std::string& text) {
    return {std::make_shared<const server::Bytes>(text.begin(), text.end()), nullptr};
}

void push(SendQueue& queue, const std::string& text, CommitNumber after = 0) {
    auto message = part(text);
    queue.push({&message, 1}, after);
}

bool offer(SendQueue& queue, const std::string& text, CommitNumber after = 0) {
    return queue.offer(part(text).bytes, after);
}

// A content the writer reads from the store as the socket takes it.
struct Stored final : server::StoredContent {
    std::size_t size() const override { return 8; }
    void read(std::size_t, std::uint8_t*, std::size_t) override {}
};

std::string textOf(const std::vector<SendQueue::Item>& items) {
    std::string text;
    for (const auto& item : items)
        if (item.part.stored)
            text += "<stored>";
        else
            text.append(item.part.bytes->begin(), item.part.bytes->end());
    return text;
}

}  // namespace

// The reader sends its answers itself only where the writer would have sent
// nothing in between, nor waited for a commit or a store: else the writer
// has them.
TEST(ZarnServerSendQueue, TheReaderTakesItsAnswersOnlyWhenNothingElseIsToBeSentAndTheyAreDurable) {
    struct Case {
        const char* what;
        std::function<void(SendQueue&)> before;
        CommitNumber answerAfter, durable;
        std::string readerSends, writerSends;
    };
    const std::vector<Case> cases{
        {"an exchange, durable", {}, 3, 3, "<begin><answer><end>", ""},
        {"an answer that waits for its commit", {}, 4, 3, "", "<begin><answer><end>"},
        {"behind a stored content",
         [](SendQueue& queue) {
             MessagePart content{nullptr, std::make_shared<Stored>()};
             queue.push({&content, 1}, 0);
         },
         0, 3, "", "<stored><begin><answer><end>"},
        {"behind a durable notification", [](SendQueue& queue) { offer(queue, "<note>", 1); }, 0, 3,
         "<note><begin><answer><end>", ""},
        {"behind a notification the writer was woken for",
         [](SendQueue& queue) {
             offer(queue, "<note>", 5);
             EXPECT_TRUE(queue.takeDurable(3).empty()) << "not durable yet";
         },
         0, 5, "", "<note><begin><answer><end>"},
    };
    for (const auto& c : cases) {
        SendQueue queue;
        if (c.before) c.before(queue);
        push(queue, "<begin>");
        push(queue, "<answer>", c.answerAfter);
        push(queue, "<end>");
        auto taken = queue.flush(c.durable);
        EXPECT_EQ(textOf(taken), c.readerSends) << c.what;
        if (!taken.empty()) queue.sent();
        queue.finish();
        EXPECT_EQ(textOf(queue.takeAll()), c.writerSends) << c.what;
    }
}

// One sender at a time: what comes while the reader sends waits for it, and
// what it sends still counts against the limit until it is sent.
TEST(ZarnServerSendQueue, WhileTheReaderSendsNobodyElseTakesAndItsBytesStillCount) {
    SendQueue queue(20);
    push(queue, "<answer>");
    auto answer = queue.flush(0);
    ASSERT_EQ(textOf(answer), "<answer>");

    EXPECT_FALSE(offer(queue, "<a long note>")) << "8 bytes being sent and 13 more are over the 20";
    push(queue, "<next>");
    EXPECT_TRUE(queue.flush(0).empty()) << "the reader sends one batch at a time";
    auto writer = std::async(std::launch::async, [&] { return textOf(queue.takeAll()); });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the writer took what came while the reader sent";

    queue.sent();
    EXPECT_EQ(writer.get(), "<next>");
    EXPECT_TRUE(offer(queue, "<a long note>")) << "room once the answer is sent";
}

// A notification goes out from the hub as far as the socket takes it at
// once; the rest, in front of whatever came meanwhile, is the writer's.
TEST(ZarnServerSendQueue, WhatTheHubCouldNotSendGoesBackInFrontForTheWriter) {
    SendQueue queue;
    offer(queue, "<note 1>", 1);
    offer(queue, "<note 2>", 2);
    offer(queue, "<note 3>", 3);
    auto taken = queue.takeDurable(2);
    ASSERT_EQ(textOf(taken), "<note 1><note 2>") << "the durable ones";
    EXPECT_TRUE(queue.takeDurable(3).empty()) << "one sender at a time";

    push(queue, "<answer>", 3);
    taken.erase(taken.begin());
    queue.giveBack(std::move(taken));
    queue.finish();
    EXPECT_EQ(textOf(queue.takeAll()), "<note 2><note 3><answer>");
}
