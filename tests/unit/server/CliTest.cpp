// zarn-server's command line, through the built program.
#include "server/Digest.h"
#include "server/Store.h"
#include "tests/Patience.h"
#include "tests/PostgresCluster.h"
#include "tests/unit/server/StoreFixture.h"

#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace server;

namespace {

// What one run of the program left behind. The exit code stays -1 until the run has been waited
// for, a value no normal exit gives.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Replaces the calling process with the server program, so it belongs in the child of a fork. The
// argument vector points into the caller's strings, which only have to last until execv takes
// over.
[[noreturn]] void execServer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(ZARN_SERVER_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(ZARN_SERVER_PATH, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
    // from the test process, and 127 is the code a shell gives for a command it can't run.
    _exit(127);
}

// Blocks until the child has ended and reaps it, so it can be called once per child. A child ended
// by a signal gives -1, which matches none of the expected exit codes.
int exitCodeOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads in binary, so line ends reach the comparisons unchanged. A file that can't be opened gives
// an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the built server as a child process, either with plain files as its standard streams or on
// a pseudo-terminal. Each test gets its own store folder, and many then open that store in this
// process to see what the command really changed.
class ZarnServerCli : public ::testing::Test {
protected:
    // The program with `input` as its standard input (a file, not a terminal).
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
        auto in = io / "stdin", out = io / "stdout", err = io / "stderr";
        // The temporary stream is destroyed at the end of this statement, so the input is flushed
        // and closed before the child opens it.
        std::ofstream(in, std::ios::binary) << input;
        pid_t child = fork();
        if (child == 0) {
            // The names are reused by each run within a test. O_TRUNC keeps the tail of a longer
            // earlier output from showing up behind a shorter one.
            int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                          open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            for (int i = 0; i < 3; ++i) dup2(fds[i], i);
            execServer(arguments);
        }
        Outcome outcome;
        // The child must have ended before its files are read, or the output could be incomplete.
        outcome.exitCode = exitCodeOf(child);
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        return outcome;
    }

    // The program on a terminal: each answer is typed once its prompt has
    // appeared. Gives the exit code and everything the terminal showed.
    std::pair<int, std::string> runOnTerminal(const std::vector<std::string>& arguments,
                                              const std::vector<std::pair<std::string, std::string>>& dialogue) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process itself.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        // An ASSERT macro returns without a value, so it can't be used in a function that returns
        // one. That is why the checks in this function only record a failure.
        EXPECT_GE(master, 0);
        // The other end can be opened only after it has been granted and unlocked. Its name is
        // copied before the fork because ptsname returns a buffer that later calls may overwrite.
        grantpt(master);
        unlockpt(master);
        std::string terminal = ptsname(master);
        pid_t child = fork();
        if (child == 0) {
            // A new session starts without a controlling terminal, so on Linux the terminal opened
            // next becomes it. The program can then reach it through /dev/tty as well as through
            // its standard streams.
            setsid();
            int slave = open(terminal.c_str(), O_RDWR);
            for (int i = 0; i < 3; ++i) dup2(slave, i);
            execServer(arguments);
        }
        std::string shown;
        // One read of what the terminal shows; false once the program has closed it.
        auto readSome = [&] {
            // The timeout bounds each wait for output, so a program that hangs silently ends the
            // loops below instead of blocking the test.
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, scaled(20000)) <= 0) return false;
            char buffer[256];
            ssize_t n = read(master, buffer, sizeof buffer);
            // On Linux a read fails, rather than giving zero, once the last descriptor of the
            // terminal's other end is closed. Both results count as the end.
            if (n <= 0) return false;
            shown.append(buffer, static_cast<std::size_t>(n));
            return true;
        };
        std::size_t answered = 0;
        for (const auto& [prompt, answer] : dialogue) {
            // The search starts behind what was shown when the last answer was typed, so an old
            // prompt can't stand in for a new one. Waiting for the prompt also matters for the
            // echo: a fresh terminal echoes its input, so an answer typed too early could appear
            // before the program turns that off.
            while (shown.find(prompt, answered) == std::string::npos)
                if (!readSome()) {
                    ADD_FAILURE() << "no prompt " << prompt << " in: " << shown;
                    break;
                }
            answered = shown.size();
            std::string line = answer + "\n";
            EXPECT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
        // Reads on until the program is done. This has to come before waiting for its exit,
        // because a program blocked on a full terminal buffer would never get there.
        while (readSome()) {
        }
        // Closing this end hangs up the terminal, so it comes after the last output has been read.
        close(master);
        return {exitCodeOf(child), shown};
    }

    std::string store() const { return dir.path().string(); }

    void init() { ASSERT_EQ(run({"init", "--store", store()}).exitCode, 0); }

    TempDir dir;
    // Tests search the store folder for the password and check the mode of each file in it. The
    // input file holds that password and has ordinary permissions, so in the store folder it would
    // make them fail.
    TempDir io;  // the program's standard files, away from the store
};

}  // namespace

// Neither "new" nor "store" exists beforehand, so init has to make the parent folder too. The
// second run targets the same folder and must be refused with code 1. It also covers the
// --store=DIR spelling next to --store DIR.
TEST_F(ZarnServerCli, InitCreatesAStoreOnceOnly) {
    auto created = run({"init", "--store", (dir / "new" / "store").string()});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(std::filesystem::exists(Store::databaseFile(dir / "new" / "store")));
    EXPECT_TRUE(std::filesystem::exists(Store::settingsFile(dir / "new" / "store")));
    EXPECT_NO_THROW(Store::open(dir / "new" / "store"));

    auto again = run({"init", "--store=" + (dir / "new" / "store").string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("A store already exists in"), std::string::npos) << again.err;
}

// Hashes and every revision are in the store: others may not even look in.
TEST_F(ZarnServerCli, AStoreIsItsOwnersAlone) {
    using std::filesystem::perms;
    auto modeOf = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & perms::mask;
    };
    // Two starting points: a folder that init has to create, and one that already exists and is
    // open to everybody, whose permissions init has to narrow.
    const auto folders = {dir / "new", dir / "existing"};
    std::filesystem::create_directory(dir / "existing");
    std::filesystem::permissions(dir / "existing", perms::owner_all | perms::group_all | perms::others_all);
    for (const auto& folder : folders) {
        auto created = run({"init", "--store", folder.string()});
        ASSERT_EQ(created.exitCode, 0) << created.err;
        // The low iteration count keeps the password hash quick. The added user makes sure the
        // database has been written to after init.
        auto added = run({"user", "add", "alice", "--iterations", "1000", "--store", folder.string()}, "pw\n");
        ASSERT_EQ(added.exitCode, 0) << added.err;
        // SQLite removes the write-ahead log and the shared-memory file when the last connection
        // closes. The store must therefore stay open while the folder is listed, or their modes
        // would go unchecked.
        auto opened = Store::open(folder);  // keeps the log and shared-memory files there
        EXPECT_EQ(modeOf(folder), perms::owner_all) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(modeOf(entry.path()), perms::owner_read | perms::owner_write) << entry.path();
        EXPECT_TRUE(std::filesystem::exists(folder / "store.db-wal")) << "the log is among them";
    }
}

TEST_F(ZarnServerCli, UserAddTakesThePasswordFromStandardInputAndKeepsNoSecret) {
    init();
    const std::string password = "Pa55 phrase, not argv";
    // Only the first line counts, and its end may be CR LF. The carriage return must not become
    // part of the password, which the two logins below check from both sides.
    auto added = run({"user", "add", "alice", "--store", store()}, password + "\r\nignored second line\n");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "Added user alice.\n");

    auto opened = Store::open(dir.path());
    // A login takes the SHA-1 digest of the password, not the password itself.
    EXPECT_NO_THROW(opened->login("alice", sha1(password))) << "the line without its line end is the password";
    EXPECT_THROW(opened->login("alice", sha1(password + "\r")), Refusal);
    // Looks for the password and for its raw digest. The digest must be absent too, because it
    // alone is enough to log in.
    auto files = allBytesIn(dir.path());
    EXPECT_EQ(files.find(password), std::string::npos);
    EXPECT_EQ(files.find(sha1(password)), std::string::npos);

    // An empty input and an input with an empty line are different cases: the first has no line to
    // read, the second has a password of length zero. Each row has a single fault, so its message
    // can't come from another check.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused{
        {"alice", "other\n", "User 'alice' already exists."},
        {"bob", "", "no password on standard input"},
        {"bob", "\n", "the password must not be empty"},
        {"a,b", "pw\n", "Invalid user name 'a,b'."},
    };
    for (const auto& [name, input, message] : refused) {
        auto outcome = run({"user", "add", name, "--store", store()}, input);
        // These command lines are well formed and fail only when carried out, so the code is 1,
        // not the 2 given for misuse.
        EXPECT_EQ(outcome.exitCode, 1) << name;
        EXPECT_EQ(outcome.err, "zarn-server: " + message + "\n") << name;
    }
    // Had the empty line been accepted as bob's password, this login would succeed.
    EXPECT_THROW(opened->login("bob", sha1("")), Refusal);
}

// The first dialogue gives the same password twice and must add the user. The second gives two
// different ones and must end with code 1.
TEST_F(ZarnServerCli, UserAddAtATerminalAsksTwiceWithoutEcho) {
    init();
    auto [exitCode, shown] = runOnTerminal({"user", "add", "carol", "--store", store()},
                                           {{"Password: ", "Tty-Secret-1"}, {"Repeat the password: ", "Tty-Secret-1"}});
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_NE(shown.find("Added user carol."), std::string::npos) << shown;
    // Searches for the common beginning of the password, so even a partial echo is found.
    EXPECT_EQ(shown.find("Tty-Secret"), std::string::npos) << "echoed: " << shown;
    EXPECT_NO_THROW(Store::open(dir.path())->login("carol", sha1("Tty-Secret-1")));

    auto [mismatch, told] = runOnTerminal({"user", "add", "dave", "--store", store()},
                                          {{"Password: ", "one"}, {"Repeat the password: ", "two"}});
    EXPECT_EQ(mismatch, 1);
    EXPECT_NE(told.find("the passwords differ"), std::string::npos) << told;
}

// Adds one user with an explicit iteration count and one without, then reads both counts straight
// from the database.
TEST_F(ZarnServerCli, UserAddTakesTheHashCostItIsGiven) {
    init();
    ASSERT_EQ(run({"user", "add", "cheap", "--iterations", "1000", "--store", store()}, "pw\n").exitCode, 0);
    ASSERT_EQ(run({"user", "add", "dear", "--store", store()}, "pw\n").exitCode, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Store::databaseFile(dir.path()).c_str(), &db), SQLITE_OK);
    std::map<std::string, std::int64_t> iterations;
    // SQLite calls the function once per row, with the columns as text. It must be free of
    // captures to convert to a C function pointer, so the map travels through the void pointer.
    // Returning 0 asks for the next row.
    sqlite3_exec(
        db, "SELECT name, iterations FROM user", [](void* out, int, char** values, char**) {
            (*static_cast<std::map<std::string, std::int64_t>*>(out))[values[0]] = std::stoll(values[1]);
            return 0;
        },
        &iterations, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(iterations, (std::map<std::string, std::int64_t>{{"cheap", 1000}, {"dear", kPasswordIterations}}));
    // A login has to use the count stored with the user. With the default count the hash would
    // differ and be refused.
    EXPECT_NO_THROW(Store::open(dir.path())->login("cheap", sha1("pw")));
}

// After the removal the right password is refused, and removing the same name again is an error
// with code 1 rather than a silent success.
TEST_F(ZarnServerCli, UserRemoveEndsTheLogin) {
    init();
    run({"user", "add", "alice", "--store", store()}, "pw\n");
    auto removed = run({"user", "remove", "alice", "--store", store()});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed user alice.\n");
    EXPECT_THROW(Store::open(dir.path())->login("alice", sha1("pw")), Refusal);

    auto again = run({"user", "remove", "alice", "--store", store()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "zarn-server: Unknown user 'alice'.\n");
}

TEST_F(ZarnServerCli, ProjectAddKeepsPropertiesAndAddViewAddsViews) {
    init();
    // The key ends at the first equals sign and the rest is the value: "URL=x=y" gives URL and
    // "x=y", even when the option itself is joined by another equals sign. "EMPTY=" keeps the
    // property with an empty value.
    auto added = run({"project", "add", "Web", "--property", "OWNER=team a", "--property=URL=x=y", "--property",
                      "EMPTY=", "--store", store()});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    auto view = run({"project", "add-view", "Web", "Release", "--store", store()});
    EXPECT_EQ(view.exitCode, 0) << view.err;
    EXPECT_EQ(view.out, "Added view Release to project Web.\n");

    auto opened = Store::open(dir.path());
    auto projects = opened->listProjects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].properties,
              (std::map<std::string, std::string>{{"EMPTY", ""}, {"OWNER", "team a"}, {"URL", "x=y"}}));
    // Listing the new view's top folder without an exception shows that the view exists.
    EXPECT_NO_THROW(awaited::listDirectory(*opened, {"Web", "Release", ""}));

    auto twice = run({"project", "add", "Web", "--store", store()});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err, "zarn-server: Project 'Web' already exists.\n");
    auto noProject = run({"project", "add-view", "Mobile", "Trunk", "--store", store()});
    EXPECT_EQ(noProject.err, "zarn-server: Unknown project 'Mobile'.\n");
}

// Help goes to standard output with code 0 and leaves standard error empty. No row names a store,
// and most lack operands too, so a request for help must win over the checks for missing
// arguments.
TEST_F(ZarnServerCli, HelpExplainsEachCommand) {
    // Each text is searched for anywhere in the output. Those that end in a line break also fix
    // where the usage line ends, so an option added at its end needs a change here.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--help"}, "usage: zarn-server COMMAND"},
        {{"-h"}, "project add-view PROJECT VIEW"},
        {{"user", "--help"}, "usage: zarn-server user COMMAND"},
        {{"init", "--help"}, "usage: zarn-server init [--postgres URL] --store DIR\n"},
        {{"user", "add", "--help"}, "standard input"},
        {{"user", "remove", "-h"}, "usage: zarn-server user remove NAME --store DIR\n"},
        {{"project", "add", "--help"}, "[--property KEY=VALUE ...]"},
        {{"project", "add-view", "Web", "--help"}, "usage: zarn-server project add-view PROJECT VIEW --store DIR\n"},
        {{"user", "add", "--help"}, "[--iterations N]"},
        {{"serve", "--help"}, "usage: zarn-server serve [--bind ADDRESS] [--port N] [--name SERVERNAME] ["},
        {{"serve", "--help"}, " --store DIR\n"},
        {{"serve", "--help"}, "\"listening on ADDRESS:PORT\""},
        {{"serve", "--help"}, "[--log FILE]"},
        {{"--help"}, "user passwd NAME"},
        {{"user", "passwd", "--help"}, "usage: zarn-server user passwd NAME [--iterations N] --store DIR\n"},
        {{"locks", "--help"}, "usage: zarn-server locks [PROJECT] --store DIR\n"},
        {{"restore", "--help"}, "usage: zarn-server restore SRC DIR\n"},
        {{"backup", "--help"}, "usage: zarn-server backup DEST --store DIR\n"},
    };
    for (const auto& [arguments, expected] : cases) {
        auto outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << arguments[0];
        EXPECT_NE(outcome.out.find(expected), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(ZarnServerCli, MisuseIsExplainedWithExitCodeTwo) {
    init();
    // The numeric rows sit at the edges: 999 is one below the least iteration count and 65536 one
    // above the highest port, while "1e4" is refused for its form. The iteration rows run with
    // empty input, so the command line has to be checked before a password is read; otherwise the
    // missing password would be reported with code 1.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "zarn-server: missing command\n"},
        {{"frob"}, "zarn-server: unknown command 'frob'\n"},
        {{"user"}, "zarn-server: missing command\n"},
        {{"user", "frob"}, "zarn-server: unknown command 'user frob'\n"},
        {{"init"}, "zarn-server: missing --store DIR\n"},
        {{"init", "--store"}, "zarn-server: --store needs a value DIR\n"},
        {{"init", "--bogus", "x", "--store", store()}, "zarn-server: unknown option --bogus\n"},
        {{"init", "--store", "a", "--store", "b"}, "zarn-server: --store given twice\n"},
        {{"user", "add", "--store", store()}, "zarn-server: missing NAME\n"},
        {{"user", "add", "a", "b", "--store", store()}, "zarn-server: unexpected operand 'b'\n"},
        {{"project", "add-view", "Web", "--store", store()}, "zarn-server: missing VIEW\n"},
        {{"project", "add", "Web", "--property", "NOVALUE", "--store", store()},
         "zarn-server: --property needs KEY=VALUE, not 'NOVALUE'\n"},
        {{"project", "add", "Web", "--property", "=x", "--store", store()},
         "zarn-server: --property needs KEY=VALUE, not '=x'\n"},
        {{"project", "add", "Web", "--property", "A=1", "--property", "A=2", "--store", store()},
         "zarn-server: property A given twice\n"},
        {{"user", "add", "a", "--iterations", "999", "--store", store()},
         "zarn-server: --iterations needs a whole number from 1000 to 4294967295, not '999'\n"},
        {{"user", "add", "a", "--iterations", "1e4", "--store", store()},
         "zarn-server: --iterations needs a whole number from 1000 to 4294967295, not '1e4'\n"},
        {{"locks", "P", "Q", "--store", store()}, "zarn-server: unexpected operand 'Q'\n"},
        {{"restore", "backup"}, "zarn-server: missing DIR\n"},
        {{"serve", "--port", "65536", "--store", store()},
         "zarn-server: --port needs a whole number from 0 to 65535, not '65536'\n"},
    };
    for (const auto& [arguments, message] : cases) {
        auto outcome = run(arguments);
        // The first row has no arguments, so taking element 0 without this check would read past
        // the end.
        std::string shown = arguments.empty() ? "(none)" : arguments[0];
        EXPECT_EQ(outcome.exitCode, 2) << shown;
        // Only the beginning is compared, which leaves room for further text after the message.
        EXPECT_TRUE(outcome.err.starts_with(message)) << outcome.err;
        EXPECT_EQ(outcome.out, "") << shown;
    }
    // Several rows name a valid project next to a bad property. The whole command line must
    // therefore be checked before the project is created.
    EXPECT_TRUE(Store::open(dir.path())->listProjects().empty()) << "misuse changes nothing";

    // A well-formed command on a folder without a store is a failure with code 1, not misuse.
    auto noStore = run({"user", "add", "alice", "--store", (dir / "nowhere").string()}, "pw\n");
    EXPECT_EQ(noStore.exitCode, 1);
    EXPECT_EQ(noStore.err, "zarn-server: No store in " + (dir / "nowhere").string() + ".\n");
}

TEST_F(ZarnServerCli, VersionNamesTheReleaseAndTheSchema) {
    for (const char* asked : {"version", "--version"}) {
        auto outcome = run({asked});
        EXPECT_EQ(outcome.exitCode, 0) << asked;
        // The release and the schema version are spelled out and must change here along with the
        // program. The SQLite version is matched only up to "3.", so a newer library of that
        // series still passes.
        EXPECT_TRUE(outcome.out.starts_with("zarn-server 2.1.16, store schema version 3, SQLite 3.")) << outcome.out;
    }
}

TEST_F(ZarnServerCli, CheckListsWhatIsWrongWithExitCodeOne) {
    init();
    // Checks the unharmed store first, so the findings below can only come from the inserted row.
    EXPECT_EQ(run({"check", "--store", store()}).out, "The store in " + store() + " is sound.\n");
    sqlite3* db = nullptr;
    // The damage goes in through a plain connection, around the store's own checks. SQLite leaves
    // foreign keys unenforced unless a connection turns them on, so the row with the missing view
    // is normally accepted.
    ASSERT_EQ(sqlite3_open(Store::databaseFile(dir.path()).c_str(), &db), SQLITE_OK);
    // A folder of a view that is not there, with a key that is not folded.
    sqlite3_exec(db, "INSERT INTO directory (view_id, appended_path, path_key) VALUES (1, 'Src', 'Src')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    auto damaged = run({"check", "--store", store()});
    EXPECT_EQ(damaged.exitCode, 1);
    // One bad row breaks two rules, hence the count of 2. The findings go to standard output and
    // the summary to standard error.
    EXPECT_EQ(damaged.out,
              "a row of directory refers to a missing row of project_view\n"
              "folder 'Src': its key is not its folded path\n");
    EXPECT_EQ(damaged.err, "zarn-server: the store in " + store() + " has 2 problem(s)\n");
}

// A store whose database is on PostgreSQL: the same commands, but its backups
// are PostgreSQL's own business. Its folder holds the database's password.
TEST_F(ZarnServerCli, APostgresStoreIsAdministeredAlikeButBackedUpByPostgresTools) {
    postgres::Database database;
    auto created = run({"init", "--store", store(), "--postgres", database.url()});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    using std::filesystem::perms;
    // The owner-only rule holds here as well, for the folder and for each file in it.
    EXPECT_EQ(std::filesystem::status(dir.path()).permissions() & perms::mask, perms::owner_all);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(std::filesystem::status(entry).permissions() & perms::mask, perms::owner_read | perms::owner_write)
            << entry.path();

    ASSERT_EQ(run({"user", "add", "alice", "--iterations", "1000", "--store", store()}, "pw\n").exitCode, 0);
    ASSERT_EQ(run({"project", "add", "P", "--store", store()}).exitCode, 0);
    EXPECT_EQ(run({"user", "list", "--store", store()}).out, "alice\n");
    // The project was added without naming a view, yet it is listed with one called Trunk.
    EXPECT_EQ(run({"project", "list", "--store", store()}).out, "P: Trunk\n");
    EXPECT_EQ(run({"check", "--store", store()}).out, "The store in " + store() + " is sound.\n");

    // The destination lies outside the store folder. The refusal must point to pg_dump and come
    // before anything is created there.
    auto backup = run({"backup", (io / "backup").string(), "--store", store()});
    EXPECT_EQ(backup.exitCode, 1);
    EXPECT_NE(backup.err.find("pg_dump"), std::string::npos) << backup.err;
    EXPECT_FALSE(std::filesystem::exists(io / "backup"));
}
