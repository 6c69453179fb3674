// The changes feed of a store on PostgreSQL, as two servers see it: two
// stores opened on one database, each from a folder of its own.
#include "server/ServerConfig.h"
#include "server/postgres/Pq.h"
#include "tests/PostgresCluster.h"
#include "tests/unit/server/StoreFixture.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

using namespace server;

namespace {

// What one store's observer was told, and a wait for more of it.
class Told {
public:
    void add(const ArchiveChange& change, CommitNumber commit) {
        std::lock_guard guard(mutex_);
        changes_.emplace_back(commit, change.summary.shortWorkfileName + " " + std::to_string(int(change.kind)));
        more_.notify_all();
    }
    // Everything told once `count` changes were; fails after a minute.
    std::vector<std::pair<CommitNumber, std::string>> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(more_.wait_for(lock, std::chrono::minutes(1), [&] { return changes_.size() >= count; }))
            << "told " << changes_.size() << " of " << count;
        return changes_;
    }
    CommitNumber newest() {
        std::lock_guard guard(mutex_);
        return changes_.empty() ? 0 : changes_.back().first;
    }

private:
    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::pair<CommitNumber, std::string>> changes_;
};

class PostgresFeed : public ::testing::Test {
protected:
    // A folder whose settings name the database at `url`.
    std::unique_ptr<Store> openAs(const std::string& folder, const std::string& url, Told& told) {
        std::filesystem::create_directories(dir / folder);
        std::ofstream(Store::settingsFile(dir / folder)) << ServerConfig::postgresText(url);
        auto store = Store::open(dir / folder);
        store->setChangeObserver(
            [&told](const ArchiveChange& change, CommitNumber commit) { told.add(change, commit); });
        return store;
    }

    void SetUp() override {
        Store::create(dir / "made", database.url());
        auto store = Store::open(dir / "made");
        for (const char* user : {"alice", "bob"}) store->addUser(user, hashPasswordDigest(sha1(user), 1000));
        store->addProject("P", {});
    }

    postgres::Database database;
    TempDir dir;
    const DirectoryKey src{"P", "Trunk", "src"};
};

TEST_F(PostgresFeed, EveryServerIsToldEveryCommitOnceInCommitOrderAndItsOwnAnswersAfterThem) {
    Told toldA, toldB;
    auto a = openAs("a", database.url(), toldA);
    auto b = openAs("b", database.url(), toldB);
    constexpr int kWriters = 4, kRounds = 10;
    for (int w = 0; w < kWriters; ++w)
        awaited::createArchive(w % 2 ? *b : *a, src, "alice", {"f" + std::to_string(w) + ".txt", "x", "", 0, 0});

    std::vector<std::thread> writers;
    std::atomic<int> early{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            Store& store = w % 2 ? *b : *a;
            Told& own = w % 2 ? toldB : toldA;
            std::string name = "f" + std::to_string(w) + ".txt";
            auto check = [&](auto operation) {
                operation([&](const ArchiveSummary&) {
                    return Delivery([&](CommitNumber commit) {
                        if (own.newest() < commit) ++early;  // the answer before its own notification
                    });
                });
            };
            for (int round = 0; round < kRounds; ++round) {
                check([&](auto reply) { store.lock(src, "alice", name, kDefaultRevision, "C:\\w\\" + name, reply); });
                check([&](auto reply) { store.unlock(src, "alice", name, reply); });
            }
        });
    for (auto& writer : writers) writer.join();

    const std::size_t total = kWriters + kWriters * kRounds * 2;
    auto seenA = toldA.waitFor(total), seenB = toldB.waitFor(total);
    EXPECT_EQ(seenA, seenB) << "both servers tell the same commits in the same order";
    EXPECT_EQ(seenA.size(), total) << "each once";
    for (std::size_t i = 1; i < seenA.size(); ++i) EXPECT_LT(seenA[i - 1].first, seenA[i].first) << i;
    EXPECT_EQ(early, 0);
    // A lock taken through one is in force through the other at once.
    awaited::lock(*a, src, "alice", "f0.txt", kDefaultRevision, "C:\\w\\f0.txt");
    EXPECT_EQ(refusalOf([&] { awaited::lock(*b, src, "bob", "f0.txt", kDefaultRevision, "C:\\w\\f0.txt"); }),
              "'f0.txt' is locked by alice.");
}

TEST_F(PostgresFeed, AServerThatLostTheDatabaseRefusesWithTheReasonAndCatchesUpOnItsReturn) {
    // Server A logs in as a role of its own, which can be kept out.
    const std::string role = database.name() + "_a", password = "Secret-" + database.name();
    postgres::execute(database.url(), "CREATE ROLE " + role + " SUPERUSER LOGIN PASSWORD '" + password + "'");
    const std::string& url = database.url();
    auto at = url.find("://") + 3;
    std::string urlA = url.substr(0, at) + role + ":" + password + url.substr(url.find('@', at));
    struct DropRole {
        std::string url, role;
        ~DropRole() {
            try {
                postgres::execute(url, "DROP ROLE IF EXISTS " + role);
            } catch (const std::exception&) {
            }
        }
    } dropRole{url, role};

    Told toldA, toldB;
    {
        auto a = openAs("a", urlA, toldA);
        auto b = openAs("b", url, toldB);
        awaited::createArchive(*b, src, "alice", {"a.txt", "x", "", 0, 0});
        toldA.waitFor(1);

        postgres::execute(url, "ALTER ROLE " + role + " NOLOGIN");
        postgres::execute(url, "DO $$ BEGIN PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                                   role + "'; END $$");
        // Until A's feed has seen its connection go, a request may still find one of its own.
        std::string refusal;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
             refusal.empty() && std::chrono::steady_clock::now() < until;)
            refusal = refusalOf([&] { a->listUsers(); });
        EXPECT_TRUE(refusal.starts_with("the store's database cannot be reached: ")) << refusal;
        EXPECT_EQ(refusal.find(password), std::string::npos) << "no password in the reason";

        // Changes A cannot hear of meanwhile.
        awaited::lock(*b, src, "bob", "a.txt", kDefaultRevision, "C:\\w\\a.txt");
        awaited::checkIn(*b, src, "bob", {"a.txt", "C:\\w\\a.txt", "y", "second", false, {}, 0});
        EXPECT_EQ(toldA.newest(), toldB.waitFor(1).front().first) << "A heard of nothing while it was cut off";

        postgres::execute(url, "ALTER ROLE " + role + " LOGIN");
        EXPECT_EQ(toldA.waitFor(3), toldB.waitFor(3)) << "A caught up, in order, once back";
        EXPECT_EQ(awaited::archiveInfo(*a, src, "a.txt").summary.defaultRevision, 2);
    }
}

TEST(PostgresConnectionText, TheLogSeesEverySettingButThePassword) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"postgresql://zarn:s3cret-pw@db.example.com:5433/store",
         {"user='zarn'", "host='db.example.com'", "port='5433'", "dbname='store'"}},
        {"postgresql://zarn@db/store?password=s3cret-pw&sslmode=require", {"user='zarn'", "sslmode='require'"}},
        {"host=db dbname=store password=s3cret-pw", {"host='db'", "dbname='store'"}},
        {"host=db password='s3cret-pw", {"an unreadable connection text"}},
    };
    for (const auto& [connection, shown] : cases) {
        auto text = pq::withoutPassword(connection);
        EXPECT_EQ(text.find("s3cret-pw"), std::string::npos) << text;
        for (const auto& part : shown) EXPECT_NE(text.find(part), std::string::npos) << connection << " -> " << text;
    }
}

}  // namespace
