// A store in a fresh folder with the users alice and bob, the project P and
// its directory src in view Trunk, recording the changes it reports.
#pragma once

#include "server/Digest.h"
#include "server/Store.h"
#include "tests/unit/server/TempDir.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The reason of the Refusal an operation throws; empty when it is not refused.
inline std::string refusalOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const server::Refusal& refusal) {
        return refusal.reason();
    }
    return {};
}

struct RefusalCase {
    const char* what;
    std::function<void()> operation;
    std::string reason;
};

class StoreFixture : public ::testing::Test {
protected:
    // Few iterations: these tests are about the store, not the hash's cost.
    static constexpr std::uint32_t kFastIterations = 1000;

    void SetUp() override {
        server::Store::create(dir.path());
        store = std::make_unique<server::Store>(dir.path());
        addUser("alice", "alice-pw");
        addUser("bob", "bob-pw");
        store->addProject("P", {});
        store->setChangeObserver([this](const server::ArchiveChange& change) { changes.push_back(change); });
    }

    void addUser(const std::string& name, const std::string& password) {
        store->addUser(name, server::hashPasswordDigest(server::sha1(password), kFastIterations));
    }

    server::ArchiveInfo create(const std::string& name, const std::string& content = "one\n",
                               std::optional<std::uint32_t> attributes = std::nullopt,
                               const std::string& user = "alice") {
        return store->createArchive(src, user, {name, content, "first", 100, attributes});
    }

    server::ArchiveInfo checkIn(const std::string& user, const std::string& name, const std::string& content,
                                bool lockFlag = false, std::optional<std::string> label = std::nullopt) {
        return store->checkIn(src, user,
                              {name, "C:\\work\\src\\" + name, content, "change " + content, lockFlag, label, 200});
    }

    server::ArchiveSummary lock(const std::string& user, const std::string& name,
                                const std::string& revision = server::kDefaultRevision) {
        return store->lock(src, user, name, revision, "C:\\work\\src\\" + name);
    }

    std::string contentOf(const std::string& name, server::RevisionChoice choice) {
        return store->getRevision(src, name, choice).content;
    }

    TempDir dir;
    std::unique_ptr<server::Store> store;
    std::vector<server::ArchiveChange> changes;
    const server::DirectoryKey src{"P", "Trunk", "src"};
};
