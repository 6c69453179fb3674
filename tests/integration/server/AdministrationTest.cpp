// zarn-server's administration beside a server that is changing the store,
// and the server run as a service: one per store, its log file rotated.
#include "tests/integration/server/ServerFixture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace {

// The number line tells revisions apart whose filler letter is the same: 1 and 27 both fill with
// 'b', since 27 % 26 is 1. The 3000 filler bytes let a comparison notice content that was cut
// short or mixed.
std::string revisionText(int number) {
    return "check-in " + std::to_string(number) + "\n" + std::string(3000, static_cast<char>('a' + number % 26));
}

// A file that cannot be opened reads as an empty string, so a caller may poll a log that does not
// exist yet.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

using ServerAdministration = ServerFixture;

// The commands while check-ins stream in; the backup taken then, restored
// and served, holds every check-in acknowledged before it began, each whole.
TEST_F(ServerAdministration, ABackupTakenWhileCheckInsStreamRestoresEveryAcknowledgedOne) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", revisionText(1)));
    alice->exchange(request::lock(src, "a.txt"));
    // Starts at 1 because the create above already made revision 1.1. The writer raises it only
    // after an answer has arrived, so it never runs ahead of what the server acknowledged.
    std::atomic<int> acknowledged{1};
    std::atomic<bool> enough{false};
    std::thread writer([&] {
        try {
            // The upper bound ends the thread even if nobody sets the flag.
            for (int number = 2; !enough && number < 20000; ++number) {
                auto answers = alice->exchange(request::checkIn(src, "a.txt", revisionText(number), true));
                if (codes(answers) != std::vector<int>{ServerResponseCheckIn::messageType}) return;
                acknowledged = number;
            }
        } catch (const std::exception& error) {
            // An exception that left the thread's function would terminate the whole test program,
            // so it is turned into a test failure here.
            ADD_FAILURE() << "the stream broke: " << error.what();
        }
    });
    // A failed ASSERT returns from the test at once, and destroying a thread that is still
    // joinable terminates the program. Declared after the writer, this guard is destroyed before
    // it, stops the loop and joins. On the normal path the thread is already joined, hence the
    // joinable test.
    struct Join {
        std::thread& thread;
        std::atomic<bool>& enough;
        ~Join() {
            enough = true;
            if (thread.joinable()) thread.join();
        }
    } join{writer, enough};
    // Ten acknowledged check-ins show that the stream is running before the first command starts.
    ASSERT_TRUE(eventually([&] { return acknowledged >= 10; }, 60000));

    EXPECT_EQ(command({"user", "list", "--store", store().string()}), "alice\nbob\n");
    EXPECT_EQ(command({"project", "list", "--store", store().string()}), "P: Trunk\n");
    // Only "1." is compared, as the locked revision moves on with each check-in.
    EXPECT_TRUE(contains(command({"locks", "P", "--store", store().string()}), "P\tTrunk\tsrc\\a.txt\t1."));
    EXPECT_EQ(command({"check", "--store", store().string()}), "The store in " + store().string() + " is sound.\n");

    // Read before the backup starts, so these revisions must all be in it. The count read after it
    // gives the upper bound: with 40 before and 55 after, the restored file may have 40 to 56
    // revisions.
    int before = acknowledged;
    auto backup = dir / "backup";
    command({"backup", backup.string(), "--store", store().string()});
    int after = acknowledged;
    // A further check-in after the backup proves that the stream had not ended before or during
    // it; otherwise the backup would have been taken from a quiet store.
    ASSERT_TRUE(eventually([&] { return acknowledged > after; }, 60000)) << "the stream went on";
    enough = true;
    // Joined before the server stops, as an exchange cut off by the stop would be reported as a
    // broken stream.
    writer.join();

    auto restored = dir / "restored";
    command({"restore", backup.string(), restored.string()});
    EXPECT_EQ(server->stop(), 0);
    server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, restored, dir / "restored.log", 0, serveOptions());
    auto reader = loggedIn("alice");
    auto info = the<ServerResponseGetLogfileInfo>(reader->exchange(request::logfileInfo(src, "a.txt"))).logfileInfo;
    int revisions = static_cast<int>(info.revisions.revisionHeaders.size());
    EXPECT_GE(revisions, before);
    EXPECT_LE(revisions, after + 1) << "at most the check-in under way when the backup ended";
    // Revisions are numbered from 1.1 without gaps, so the header count is also the last number.
    for (int number = 1; number <= revisions; ++number) {
        auto answers = reader->exchange(request::get(src, "a.txt", "1." + std::to_string(number)));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        EXPECT_EQ(std::string(content.begin(), content.end()), revisionText(number)) << number;
    }
    auto listing = reader->exchange(request::registerFor(src));
    EXPECT_EQ(the<ServerResponseRegisterClientListener>(listing).summaries.at(0).lockedRevisions.get(),
              (std::map<std::string, std::string>{{"alice", "1." + std::to_string(revisions)}}));
}

TEST_F(ServerAdministration, ANewPasswordLogsInTheOldDoesNotAndTheLocksStay) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.txt", "one\n"));
    alice->exchange(request::lock(src, "a.txt"));

    EXPECT_EQ(command({"user", "passwd", "alice", "--iterations", "1000", "--store", store().string()}, "new-pw\n"),
              "Changed the password of alice.\n");
    // These logins use connections of their own; alice's first connection stays open across the
    // change and is used again at the end.
    EXPECT_TRUE(connect()->login("alice", "new-pw").loginResult.get());
    EXPECT_FALSE(connect()->login("alice", passwordOf("alice")).loginResult.get());

    auto listing = loggedIn("bob")->exchange(request::registerFor(src));
    EXPECT_EQ(the<ServerResponseRegisterClientListener>(listing).summaries.at(0).lockedByString.get(), "alice");
    // A folder a client named with a tab and a line end forges no column or row.
    const server::DirectoryKey odd{"P", "Trunk", "odd\tfolder\nP"};
    auto bob = loggedIn("bob");
    bob->exchange(request::create(odd, "b.txt", "bee\n"));
    bob->exchange(request::lock(odd, "b.txt"));
    auto locks = command({"locks", "--store", store().string()});
    EXPECT_TRUE(locks.starts_with("PROJECT\tVIEW\tFILE\tREVISION\tUSER\tSINCE\tWORKFILE\n")) << locks;
    // The tab and the line end in the folder's name are each printed as a question mark.
    EXPECT_TRUE(contains(locks, "\nP\tTrunk\todd?folder?P\\b.txt\t1.1\tbob\t")) << locks;
    EXPECT_TRUE(contains(locks, "\nP\tTrunk\tsrc\\a.txt\t1.1\talice\t")) << locks;
    // One header and two locks make three lines, and seven columns need six tabs a line, 18 in
    // all. The odd name printed raw would give four line ends and 19 tabs.
    EXPECT_EQ(std::count(locks.begin(), locks.end(), '\n'), 3) << locks;
    EXPECT_EQ(std::count(locks.begin(), locks.end(), '\t'), 3 * 6) << locks;
    auto checkIn = alice->exchange(request::checkIn(src, "a.txt", "two\n"));
    EXPECT_EQ(codes(checkIn), std::vector<int>{ServerResponseCheckIn::messageType})
        << "her session and her lock go on";
}

TEST_F(ServerAdministration, ASecondServerOfTheStoreIsRefusedWithTheFirstsProcessId) {
    // Stays empty if the second server starts after all, and then the search for the message
    // fails.
    std::string refusal;
    try {
        ServerProcess second(ZARN_SERVER_PATH, store(), dir / "second.log");
    } catch (const std::runtime_error& error) {
        refusal = error.what();
    }
    EXPECT_TRUE(contains(refusal, "zarn-server: The store in " + store().string() + " is in use by process " +
                                      std::to_string(server->pid()) + ".\n"))
        << refusal;
    EXPECT_TRUE(connect()->login("bob", passwordOf("bob")).loginResult.get()) << "the first serves on";

    // A server that died leaves its file, which holds nothing.
    server->kill();
    // Must succeed on the same store although the killed server had no chance to tidy up.
    start();
    EXPECT_TRUE(connect()->login("bob", passwordOf("bob")).loginResult.get());
}

class ServerLogFile : public ServerFixture {
protected:
    // Adds to the fixture's options instead of replacing them, so the server runs as in the other
    // tests except for its log file.
    std::vector<std::string> serveOptions() const override {
        auto options = ServerFixture::serveOptions();
        options.insert(options.end(), {"--log", logFile().string()});
        return options;
    }
    std::filesystem::path logFile() const { return dir / "service.log"; }
};

TEST_F(ServerLogFile, SighupReopensTheLogFileForItsRotation) {
    // The first line must be in the file before the rename: renaming a missing file throws, and
    // the rotated file is later expected to hold this line.
    ASSERT_TRUE(eventually([&] { return contains(readFile(logFile()), "serving as test-server"); }));
    auto rotated = dir / "service.log.1";
    std::filesystem::rename(logFile(), rotated);
    server->signal(SIGHUP);
    // Until it reopens the path, the server still has the renamed file open. Waiting for this line
    // in the new file makes sure that the login below is logged after the switch.
    ASSERT_TRUE(eventually(
        [&] { return contains(readFile(logFile()), "reopened the log file " + logFile().string()); }));

    loggedIn("bob");
    // Waiting for the line here first gives the next check its meaning: the login has been logged
    // by then, so its absence from the rotated file is no matter of timing.
    ASSERT_TRUE(eventually([&] { return contains(readFile(logFile()), ": login bob accepted"); }));
    EXPECT_FALSE(contains(readFile(rotated), "login bob")) << "the rotated file takes no more lines";
    EXPECT_TRUE(contains(readFile(rotated), "serving as test-server"));
    EXPECT_TRUE(contains(server->log(), ": login bob accepted")) << "standard error gets every line too";
    // Worth checking because SIGHUP ends a process that does not handle it.
    EXPECT_TRUE(server->running()) << "SIGHUP does not stop it";
}
