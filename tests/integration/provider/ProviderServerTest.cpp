// The provider's core in this process against a real zarn-server: the login,
// project binding, notifications from another user's connection, and a
// server restart in the middle of an IDE session.
#include "platform/files.h"
#include "provider/dialogs/ScriptedDialogFrontEnd.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"
#include "tests/Patience.h"
#include "tests/integration/server/ServerFixture.h"

#include <cerrno>
#include <cstring>

namespace {

// The IDE's text output: every line it receives, and its answer to the polls
// for a cancel (the callback has no data pointer of its own).
struct TextOut {
    static inline std::vector<std::pair<DWORD, std::string>> received;
    static inline int cancelAtPoll = 0;  // none
    static inline int polls = 0;
    static long SCCAPI receive(LPCSTR text, DWORD type) {
        received.emplace_back(type, text ? text : "");
        if (type == SCC_MSG_DOCANCEL && ++polls == cancelAtPoll) return SCC_MSG_RTN_CANCEL;
        return SCC_MSG_RTN_OK;
    }
    static std::vector<std::string> of(DWORD type) {
        std::vector<std::string> lines;
        for (const auto& [kind, text] : received)
            if (kind == type) lines.push_back(text);
        return lines;
    }
};

class ProviderWithServer : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        install = dir / "install";
        std::filesystem::create_directories(install / "zarnProjectProperties");
        std::filesystem::create_directories(install / "zarnUserData");
        writeDefinition();
        std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties")
            << "Main_P__ZARN_WORKFILELOCATION=C\\:\\\\work\r\n";
        ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((install / "ZARNEnterpriseSCC.dll").string())));
        auto frontEnd = std::make_unique<ScriptedDialogFrontEnd>();
        dialogs = frontEnd.get();
        DialogFrontEnd::install(std::move(frontEnd));
        TextOut::received.clear();
        TextOut::cancelAtPoll = TextOut::polls = 0;
    }
    void TearDown() override {
        if (context) SccUninitialize(context);
        ProviderApp::unload();
        DialogFrontEnd::install(nullptr);
        ServerFixture::TearDown();
    }
    void writeDefinition() {
        std::ofstream(install / "zarnProjectProperties" / "zarn.servername.Main.properties")
            << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=" << server->port() << "\r\n";
    }
    SCCRTN initialize(const std::string& password) {
        dialogs->addLoginAnswers({std::string("Main"), std::string("alice"), password, true});
        char name[SCC_NAME_LEN + 1], label[SCC_AUXLABEL_LEN + 1];
        LONG caps, checkoutCommentLen, commentLen;
        return SccInitialize(&context, nullptr, "test", name, &caps, label, &checkoutCommentLen, &commentLen);
    }
    // The location line of a user's properties file that puts P's workfiles
    // into the folder; in a properties file ':' and '\' are escaped.
    static std::string locationOf(const std::filesystem::path& folder) {
        std::string escaped;
        for (char c : platform::files::windowsPath(folder.string()))
            escaped += c == '\\' ? "\\\\" : c == ':' ? "\\:" : std::string(1, c);
        return "Main_P__ZARN_WORKFILELOCATION=" + escaped + "\r\n";
    }
    static ProviderApp& app() { return ProviderApp::instance(); }
    static std::string revisionOf(const std::string& path, const std::string& name) {
        DirectoryManagerProxy* cache = app().fetchDirectoryManager("P", "Trunk", path);
        ArchiveRecordPtr record = cache ? cache->lookupArchiveInfo(name) : nullptr;
        return record ? std::string(record->getSummary().defaultRevisionString.get()) : "none";
    }
    void openProject(const char* folder, LPTEXTOUTPROC textOut = nullptr) {
        char projName[261] = "", auxProjPath[261] = "";
        ASSERT_EQ(SccOpenProject(context, nullptr, nullptr, projName, folder, auxProjPath, "", textOut, 0), SCC_OK);
        EXPECT_STREQ(projName, "P");
    }

    std::filesystem::path folderOf(const std::string& user) const { return dir / (user + "-work"); }
    // Alice logged in again by a provider started with its log on and her
    // location at the folder, whose src\ is made.
    bool loggedInWithLogAt(const std::filesystem::path& work) {
        std::filesystem::create_directories(work / "src");
        std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(work);
        std::ofstream(install / "zarnEnableSCCLogging.zarn");  // read at start-up
        ProviderApp::unload();
        return ProviderApp::load(platform::files::windowsPath((install / "ZARNEnterpriseSCC.dll").string())) &&
               initialize(passwordOf("alice")) == SCC_OK;
    }
    // Bob's installation (the provider library, the server's definition, his
    // location line for his workfile folder), made once, and the command line
    // of his scc-host up to its commands.
    std::string bobsHostCommand() {
        const std::filesystem::path bobs = dir / "bob-install";
        if (!std::filesystem::exists(bobs)) {
            std::filesystem::create_directories(folderOf("bob"));
            std::filesystem::create_directories(bobs / "zarnProjectProperties");
            std::filesystem::create_directories(bobs / "zarnUserData");
            std::filesystem::copy_file(ZARN_PROVIDER_LIBRARY, bobs / "libZARNEnterpriseSCC.so");
            std::filesystem::copy_file(install / "zarnProjectProperties" / "zarn.servername.Main.properties",
                                       bobs / "zarnProjectProperties" / "zarn.servername.Main.properties");
            std::ofstream(bobs / "zarnUserData" / "zarn.userlocations.bob.properties") << locationOf(folderOf("bob"));
            std::ofstream(dir / "bob-login") << "Main\nbob\n" << passwordOf("bob") << "\n";
        }
        return "ZARN_LOGIN_ANSWERS='" + (dir / "bob-login").string() + "' setsid " + ZARN_SCC_HOST + " '" +
               (bobs / "libZARNEnterpriseSCC.so").string() + "'";
    }
    // Bob's provider in an scc-host of its own, run once for the commands:
    // their output and error stream.
    std::string bobsHost(const std::vector<std::string>& commands) {
        std::string line = bobsHostCommand() + " SccInitialize";
        for (const auto& command : commands) line += " '" + command + "'";
        line += " </dev/null 2>&1";
        std::string output;
        FILE* pipe = ::popen(line.c_str(), "r");
        for (char buffer[512]; pipe && std::fgets(buffer, sizeof buffer, pipe);) output += buffer;
        if (pipe) ::pclose(pipe);
        return output;
    }

    std::filesystem::path install;
    ScriptedDialogFrontEnd* dialogs = nullptr;
    void* context = nullptr;
};

}  // namespace

TEST_F(ProviderWithServer, ARefusedLoginShowsTheServersReasonAndTheNextOneSucceedsOnce) {
    EXPECT_EQ(initialize("not the password"), SCC_E_INITIALIZEFAILED);
    ASSERT_EQ(dialogs->messagesShown().size(), 1u);
    EXPECT_EQ(dialogs->messagesShown()[0].rfind("Login failed. ", 0), 0u);
    EXPECT_GT(dialogs->messagesShown()[0].size(), std::string("Login failed. ").size());  // the server's reason

    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    EXPECT_EQ(app().getUserName(), "alice");
    EXPECT_TRUE(app().getServerProjects().isKnownProject("P"));
    SccUninitialize(context);
    context = nullptr;
    ASSERT_EQ(initialize("anything: nobody asks again"), SCC_OK);
    EXPECT_EQ(dialogs->loginsSeen().size(), 2u);
}

// Files as a person writes them: a definition with LF line ends, a location
// with blanks around '=' and single backslashes.
TEST_F(ProviderWithServer, ADefinitionWithLfLineEndsLogsInAndASingleBackslashFolderBinds) {
    std::ofstream(install / "zarnProjectProperties" / "zarn.servername.Main.properties")
        << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\nZARN_IDE_PORT=" << server->port() << "\n";
    std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties")
        << "Main_P__ZARN_WORKFILELOCATION = C:\\work\n";
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    EXPECT_TRUE(dialogs->messagesShown().empty());
    openProject("C:\\work\\src");
}

TEST_F(ProviderWithServer, AnotherUsersWorkReachesTheOpenProjectWithoutARequest) {
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    auto bob = loggedIn("bob");
    bob->exchange(request::create(src, "Main.c", "int main() { return 0; }\n"));

    openProject("C:\\work\\src");
    EXPECT_TRUE(app().fetchDirectoryManager("P", "Trunk", ""));
    EXPECT_EQ(revisionOf("src", "main.c"), "1.1");
    EXPECT_EQ(app().directoryManagerForFile("c:\\Work\\src\\Main.c"), app().fetchDirectoryManager("P", "Trunk", "src"));
    EXPECT_EQ(app().directoryManagerForFile("D:\\elsewhere\\Main.c"), nullptr);

    bob->exchange(request::lock(src, "Main.c", "1.1"));
    bob->exchange(request::checkIn(src, "Main.c", "int main() { return 1; }\n"));
    EXPECT_TRUE(eventually([] { return revisionOf("src", "main.c") == "1.2"; }));
    bob->exchange(request::create(src, "util.c", "\n"));
    EXPECT_TRUE(eventually([] { return revisionOf("src", "util.c") == "1.1"; }));
}

TEST_F(ProviderWithServer, AfterAServerRestartTheCachesCatchUpWithoutACall) {
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    openProject("C:\\work\\src");
    std::uint16_t port = server->port();
    server->kill();
    server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, store(), dir / "server.log", port);
    // While the provider was away, bob added a file to the cached directory.
    loggedIn("bob")->exchange(request::create(src, "new.c", "\n"));

    // The provider logs in again by itself, and the cache is listed afresh.
    EXPECT_TRUE(eventually([] { return revisionOf("src", "new.c") == "1.1"; }));
    openProject("C:\\work\\src\\deeper");
    EXPECT_TRUE(app().fetchDirectoryManager("P", "Trunk", "src\\deeper"));
    auto bob = loggedIn("bob");
    bob->exchange(request::create(src, "later.c", "\n"));
    EXPECT_TRUE(eventually([] { return revisionOf("src", "later.c") == "1.1"; }));
}

// Alice's statuses follow bob's lock and check-in through notifications and
// her own edits through the digest of her workfile. C:\ is a folder of the
// test, so that alice's workfiles are real files.
TEST_F(ProviderWithServer, StatusesFollowAnotherUsersLockCheckInAndTheWorkfile) {
    const std::filesystem::path drive = dir / "c";
    setenv("ZARN_DRIVE_C", drive.c_str(), 1);
    std::filesystem::create_directories(drive / "work" / "src");
    auto writeWorkfile = [&](const std::string& content) {
        std::ofstream(drive / "work" / "src" / "Main.c", std::ios::binary) << content;
    };
    const std::string original = "int main() { return 0; }\n";
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    auto bob = loggedIn("bob");
    bob->exchange(request::create(src, "Main.c", original));
    writeWorkfile(original);

    LPCSTR names[] = {"C:\\work\\src\\Main.c"};
    auto statusOf = [&] {
        LONG status = -1;
        EXPECT_EQ(SccQueryInfo(context, 1, names, &status), SCC_OK);
        return status;
    };
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);

    bob->exchange(request::lock(src, "Main.c"));
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOTHER); }));
    writeWorkfile("int main() { return 2; }\n");
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOTHER | SCC_STATUS_MODIFIED);
    bob->exchange(request::checkIn(src, "Main.c", "int main() { return 1; }\n"));
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_MODIFIED); }));

    struct Seen {
        static BOOL SCCAPI tip(void* seen, SccQueryInfoExRecord* record) {
            *static_cast<std::string*>(seen) = record->tipRevision;
            return 1;
        }
        static BOOL SCCAPI listed(void* seen, BOOL, LONG status, LPCSTR name) {
            static_cast<std::vector<std::pair<std::string, LONG>>*>(seen)->emplace_back(name, status);
            return 1;
        }
    };
    std::string tipRevision;
    LONG status = -1;
    EXPECT_EQ(SccQueryInfoEx(context, 1, names, &status, &Seen::tip, &tipRevision), SCC_OK);
    EXPECT_EQ(tipRevision, "1.2");

    LPCSTR folders[] = {"C:\\work\\src", "C:\\work\\empty", "D:\\elsewhere"};
    LONG folderStatus[3] = {-1, -1, -1};
    EXPECT_EQ(SccDirQueryInfo(context, 3, folders, folderStatus), SCC_OK);
    EXPECT_EQ(std::vector<LONG>(folderStatus, folderStatus + 3),
              (std::vector<LONG>{SCC_DIRSTATUS_CONTROLLED, SCC_DIRSTATUS_EMPTYPROJ, SCC_DIRSTATUS_NOTCONTROLLED}));

    std::vector<std::pair<std::string, LONG>> listed;
    EXPECT_EQ(SccPopulateList(context, SCC_COMMAND_GET, 1, folders, &Seen::listed, &listed, nullptr, SCC_PL_DIR),
              SCC_OK);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, LONG>>{
                          {"C:\\work\\src\\Main.c", SCC_STATUS_CONTROLLED | SCC_STATUS_MODIFIED}}));
    unsetenv("ZARN_DRIVE_C");
}

// Workfiles on disk through the four entry points: each change reaches the
// server (bob reads it there), and what the server refuses fails the call.
TEST_F(ProviderWithServer, AddCheckInRemoveAndRenameReachTheServer) {
    std::filesystem::path work = dir / "work";
    std::filesystem::create_directories(work / "src" / "sub");
    const std::string root = platform::files::windowsPath(work.string());
    std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(work);
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    auto name = [&](const std::string& file) { return root + "\\src\\" + file; };
    auto write = [&](const std::string& file, const std::string& content) {
        std::ofstream(work / "src" / file, std::ios::binary) << content;
    };
    auto add = [&](std::vector<std::string> files) {
        std::vector<LPCSTR> names;
        for (auto& file : files) names.push_back((file = name(file)).c_str());
        std::vector<LONG> options(names.size(), 0);
        return SccAdd(context, nullptr, static_cast<LONG>(names.size()), names.data(), "New.", options.data(), nullptr);
    };
    auto checkIn = [&](const std::string& file, LONG flags) {
        std::string full = name(file);
        LPCSTR names[] = {full.c_str()};
        return SccCheckin(context, nullptr, 1, names, "Changed.", flags, nullptr);
    };
    auto remove = [&](const std::string& file) {
        std::string full = name(file);
        LPCSTR names[] = {full.c_str()};
        return SccRemove(context, nullptr, 1, names, nullptr, 0, nullptr);
    };
    auto summaryOf = [](const std::string& file) {
        return app().fetchDirectoryManager("P", "Trunk", "src")->lookupArchiveInfo(file);
    };
    auto bob = loggedIn("bob");
    auto contentOnServer = [&](const std::string& file) {
        Answers answers = bob->exchange(request::get(src, file));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        return std::string(content.begin(), content.end());
    };

    write("a.c", "int a;\n");
    write("b.c", "int b;\n");
    EXPECT_EQ(add({"a.c", "b.c"}), SCC_OK);
    EXPECT_EQ(revisionOf("src", "a.c"), "1.1");
    EXPECT_EQ(add({"a.c"}), SCC_E_FILEALREADYEXISTS);
    EXPECT_EQ(add({"a.c", "b.c"}), SCC_OK);
    EXPECT_EQ(contentOnServer("b.c"), "int b;\n");

    // The server wants the lock for a check-in: taken as a check-out takes it.
    auto lock = std::make_unique<ClientRequestLock>(request::lock(src, "a.c"));
    lock->commandArgs.workfileName = lock->commandArgs.fullWorkfileName = name("a.c");
    ASSERT_EQ(app().sendMessageAndWaitForResponse(std::move(lock)), PendingRequests::Outcome::answered);
    write("a.c", "int a = 2;\n");
    EXPECT_EQ(checkIn("a.c", SCC_KEEP_CHECKEDOUT), SCC_OK);
    EXPECT_EQ(revisionOf("src", "a.c"), "1.2");
    EXPECT_EQ(summaryOf("a.c")->getSummary().lockedRevisions.get().count("alice"), 1u);
    write("a.c", "int a = 3;\n");
    EXPECT_EQ(checkIn("a.c", 0), SCC_OK);
    EXPECT_EQ(revisionOf("src", "a.c"), "1.3");
    EXPECT_EQ(summaryOf("a.c")->getSummary().lockedRevisions.get().count("alice"), 0u);
    EXPECT_EQ(contentOnServer("a.c"), "int a = 3;\n");

    // Without the lock the server refuses the check-in, and the call fails.
    write("a.c", "int a = 4;\n");
    EXPECT_EQ(checkIn("a.c", 0), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(revisionOf("src", "a.c"), "1.3");

    EXPECT_EQ(remove("a.c"), SCC_OK);
    EXPECT_TRUE(eventually([&] {
        auto removed = summaryOf("a.c");
        return removed && removed->getSummary().obsoleteFlag.get();
    }));
    EXPECT_TRUE(std::filesystem::exists(work / "src" / "a.c"));
    // Added again, the removed archive comes back with a new revision.
    write("a.c", "int a = 5;\n");
    EXPECT_EQ(add({"a.c"}), SCC_OK);
    EXPECT_TRUE(eventually([&] { return revisionOf("src", "a.c") == "1.4"; }));
    EXPECT_FALSE(summaryOf("a.c")->getSummary().obsoleteFlag.get());
    EXPECT_EQ(contentOnServer("a.c"), "int a = 5;\n");
    write("loose.c", "");
    EXPECT_EQ(remove("loose.c"), SCC_E_FILENOTCONTROLLED);

    // The IDE renamed the file on disk first.
    std::filesystem::rename(work / "src" / "b.c", work / "src" / "c.c");
    EXPECT_EQ(SccRename(context, nullptr, name("b.c").c_str(), name("c.c").c_str()), SCC_OK);
    EXPECT_TRUE(eventually([&] { return summaryOf("c.c") && !summaryOf("b.c"); }));
    EXPECT_EQ(contentOnServer("c.c"), "int b;\n");
    EXPECT_EQ(SccRename(context, nullptr, name("c.c").c_str(), name("sub\\c.c").c_str()), SCC_E_OPNOTSUPPORTED);
    EXPECT_EQ(dialogs->messagesShown(),
              std::vector<std::string>{
                  "ZARN-Enterprise IDE integration does not support moving a file from one directory to another."});
}

// Two users, two provider processes: alice's provider in this process, bob's
// in an scc-host of its own, each with a workfile folder. What bob does
// reaches alice's statuses through notifications, and his check-in reaches
// her workfile through her get.
TEST_F(ProviderWithServer, TwoProvidersSeeEachOthersWork) {
    auto workfile = [&](const std::string& user) { return platform::files::windowsPath((folderOf(user) / "a.c").string()); };
    auto read = [&](const std::string& user) {
        std::ifstream file(folderOf(user) / "a.c", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    std::filesystem::create_directories(folderOf("alice"));
    std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(folderOf("alice"));
    auto bob = [&](const std::vector<std::string>& commands) { return bobsHost(commands); };

    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    std::ofstream(folderOf("alice") / "a.c", std::ios::binary) << "one\n";
    std::string alices = workfile("alice");
    LPCSTR names[] = {alices.c_str()};
    std::vector<LONG> addOptions{0};
    ASSERT_EQ(SccAdd(context, nullptr, 1, names, "New.", addOptions.data(), nullptr), SCC_OK);
    auto statusOf = [&] {
        LONG status = -1;
        EXPECT_EQ(SccQueryInfo(context, 1, names, &status), SCC_OK);
        return status;
    };
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);

    std::string output = bob({"SccGet " + workfile("bob"), "SccCheckout " + workfile("bob")});
    EXPECT_NE(output.find("SccGet -> 0 SCC_OK"), std::string::npos) << output;
    EXPECT_NE(output.find("SccCheckout -> 0 SCC_OK"), std::string::npos) << output;
    EXPECT_EQ(read("bob"), "one\n");
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOTHER); }));

    std::filesystem::permissions(folderOf("bob") / "a.c", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::ofstream(folderOf("bob") / "a.c", std::ios::binary) << "two\n";
    output = bob({"SccCheckin Better. " + workfile("bob")});
    EXPECT_NE(output.find("SccCheckin -> 0 SCC_OK"), std::string::npos) << output;
    // His list for an add: the controlled file is taken off it, through the host's callback.
    output = bob({"SccPopulateList add " + workfile("bob")});
    EXPECT_NE(output.find("SccPopulateList -> 0 SCC_OK\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  removed controlled \"" + workfile("bob") + "\"\n"), std::string::npos) << output;
    // Bob's revision is newer than alice's unchanged workfile, and nobody holds a lock.
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOFDATE); }));
    dialogs->overwrite.add({false, false, true});  // her writable workfile: she agrees to replace it
    EXPECT_EQ(SccGet(context, nullptr, 1, names, 0, nullptr), SCC_OK);
    EXPECT_EQ(dialogs->overwrite.seen().size(), 1u);
    EXPECT_EQ(read("alice"), "two\n");
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);
}

// An scc-host that stays: its commands come one by one through its standard
// input, its output goes to a file the test reads.
class LastingHost {
public:
    LastingHost(const std::string& commandLine, std::filesystem::path outputFile) : outputFile(std::move(outputFile)) {
        // Close-on-exec: a server started later must not hold the pipe open.
        input = ::popen((commandLine + " --script /dev/stdin >'" + this->outputFile.string() + "' 2>&1").c_str(), "we");
    }
    ~LastingHost() {
        if (input) ::pclose(input);  // the end of its script
    }
    void run(const std::string& command) {
        std::fputs((command + "\n").c_str(), input);
        std::fflush(input);
    }
    std::string output() const {
        std::ifstream file(outputFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Runs the command again until its output shows `expected`.
    bool eventuallyShows(const std::string& command, const std::string& expected) {
        return eventually([&] {
            std::size_t seen = output().size();
            run(command);
            return eventually([&] { return output().find(expected, seen) != std::string::npos; }, 1000);
        });
    }

private:
    std::filesystem::path outputFile;
    FILE* input = nullptr;
};

// Two idle providers, alice's here and bob's in a lasting scc-host: the
// server dies and comes back. A call during the outage fails at once with
// the reason; after the return each provider shows a file added meanwhile
// with no call of its own but the status that shows it (statuses are read
// from the caches), then each sees what the other adds.
TEST_F(ProviderWithServer, TwoIdleProvidersFollowARestartedServer) {
    std::filesystem::create_directories(folderOf("alice"));
    std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(folderOf("alice"));
    auto file = [&](const std::string& user, const std::string& name) {
        return platform::files::windowsPath((folderOf(user) / name).string());
    };
    LastingHost bob(bobsHostCommand(), dir / "bob-output");
    bob.run("SccInitialize");
    ASSERT_TRUE(bob.eventuallyShows("SccQueryInfo " + file("bob", "x.c"), " not-controlled\n"));
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    auto aliceSees = [&](const std::string& name) {
        std::string path = file("alice", name);
        LPCSTR names[] = {path.c_str()};
        LONG status = -1;
        return SccQueryInfo(context, 1, names, &status) == SCC_OK && (status & SCC_STATUS_CONTROLLED);
    };
    EXPECT_FALSE(aliceSees("x.c"));  // her root folder registered, x.c not there

    std::uint16_t port = server->port();
    server->kill();
    ASSERT_TRUE(eventually([] { return !app().getConnection().open(); }));
    EXPECT_EQ(app().sendMessageAndWaitForResponse(std::make_unique<ClientRequestListProjects>()),
              PendingRequests::Outcome::lost);
    EXPECT_EQ(app().getConnection().failureReason(), "the connection to Main was lost");
    server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, store(), dir / "server.log", port);
    loggedIn("bob")->exchange(request::create({"P", "Trunk", ""}, "x.c", "\n"));

    EXPECT_TRUE(eventually([&] { return aliceSees("x.c"); }, 5000));
    EXPECT_TRUE(bob.eventuallyShows("SccQueryInfo " + file("bob", "x.c"), " controlled\n"));

    std::ofstream(folderOf("alice") / "a.c") << "alice\n";
    std::string aliceFile = file("alice", "a.c");
    LPCSTR names[] = {aliceFile.c_str()};
    std::vector<LONG> addOptions{0};
    ASSERT_EQ(SccAdd(context, nullptr, 1, names, "Hers.", addOptions.data(), nullptr), SCC_OK);
    EXPECT_TRUE(bob.eventuallyShows("SccQueryInfo " + file("bob", "a.c"), " controlled\n"));
    std::ofstream(folderOf("bob") / "b.c") << "bob\n";
    EXPECT_TRUE(bob.eventuallyShows("SccAdd His. " + file("bob", "b.c"), "SccAdd -> 0 SCC_OK"));
    EXPECT_TRUE(eventually([&] { return aliceSees("b.c"); }));
}

// Alice's workfile falls behind bob's check-ins. Unchanged since her
// provider wrote it, it is out of date (not modified) and a check-out
// refreshes it unasked; edited, the check-out asks as before, and the
// check-in asks before her edits of the older revision supersede bob's,
// naming both revisions and bob: No fails the file with that text.
TEST_F(ProviderWithServer, AnOutOfDateWorkfileNeverSupersedesANewerRevisionUnseen) {
    std::filesystem::path work = dir / "work";
    const std::string root = platform::files::windowsPath(work.string());
    ASSERT_TRUE(loggedInWithLogAt(work));
    const std::string name = root + "\\src\\a.c";
    LPCSTR names[] = {name.c_str()};
    auto write = [&](const std::string& content) {
        std::filesystem::permissions(work / "src" / "a.c", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::ofstream(work / "src" / "a.c", std::ios::binary) << content;
    };
    auto read = [&] {
        std::ifstream file(work / "src" / "a.c", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    auto statusOf = [&] {
        LONG status = -1;
        EXPECT_EQ(SccQueryInfo(context, 1, names, &status), SCC_OK);
        return status;
    };
    auto bob = loggedIn("bob");
    auto bobChecksIn = [&](const std::string& content) {
        bob->exchange(request::lock(src, "a.c"));
        bob->exchange(request::checkIn(src, "a.c", content));
    };
    auto contentOnServer = [&] {
        Answers answers = bob->exchange(request::get(src, "a.c"));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        return std::string(content.begin(), content.end());
    };

    std::ofstream(work / "src" / "a.c", std::ios::binary) << "one\n";
    std::vector<LONG> addOptions{0};
    ASSERT_EQ(SccAdd(context, nullptr, 1, names, "New.", addOptions.data(), nullptr), SCC_OK);
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);

    bobChecksIn("two\n");
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOFDATE); }));
    EXPECT_EQ(SccCheckout(context, nullptr, 1, names, "", 0, nullptr), SCC_OK);
    EXPECT_TRUE(dialogs->questionsAsked().empty());
    EXPECT_EQ(read(), "two\n");
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED | SCC_STATUS_CHECKEDOUT | SCC_STATUS_OUTBYUSER);
    EXPECT_EQ(SccUncheckout(context, nullptr, 1, names, 0, nullptr), SCC_OK);

    bobChecksIn("three\n");
    EXPECT_TRUE(eventually([&] { return statusOf() == (SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOFDATE); }));
    write("two, edited\n");
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED | SCC_STATUS_MODIFIED);
    dialogs->addQuestionAnswer(MessageButton::no);  // keep the edits
    EXPECT_EQ(SccCheckout(context, nullptr, 1, names, "", 0, nullptr), SCC_OK);
    EXPECT_EQ(read(), "two, edited\n");

    const std::string superseding = "a.c holds edits of revision 1.2, but bob has checked in revision 1.3 since.";
    dialogs->addQuestionAnswer(MessageButton::no);
    EXPECT_EQ(SccCheckin(context, nullptr, 1, names, "Mine.", 0, nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(dialogs->questionsAsked().back(), superseding + " Check it in anyway, superseding revision 1.3?");
    EXPECT_EQ(contentOnServer(), "three\n");
    std::ifstream logFile(install / "zarnEnterpriseSCCClient.log");
    std::string log(std::istreambuf_iterator<char>(logFile), {});
    EXPECT_NE(log.find(superseding), std::string::npos);

    dialogs->addQuestionAnswer(MessageButton::yes);  // knowingly
    EXPECT_EQ(SccCheckin(context, nullptr, 1, names, "Mine.", 0, nullptr), SCC_OK);
    EXPECT_EQ(contentOnServer(), "two, edited\n");
    EXPECT_TRUE(eventually([&] { return statusOf() == SCC_STATUS_CONTROLLED; }));
}

// With the demo's keyword settings (no Copyright text, no line end), a file
// added with its keywords unexpanded reads as unchanged, a check-out leaves
// it as it is, and a check-in without an edit stores it as it was added;
// the answer expands the workfile, which still reads as unchanged.
TEST_F(ProviderWithServer, AnAddedFilesKeywordsSurviveACheckInWithoutAnEdit) {
    std::filesystem::create_directories(install / "zarnBehaviorProperties");
    {
        std::ofstream keywords(install / "zarnBehaviorProperties" / "zarn.keywords.properties", std::ios::binary);
        keywords << "MarkerCharacter=$\r\nTerminatorMarker=:\r\n";
        for (const char* keyword : {"Author", "Comment", "Date", "Filename", "FilePath", "Header", "Revision",
                                    "HeaderPath", "Log", "Logfile", "Owner", "Version", "Label", "Project", "VER",
                                    "Endlog"})
            keywords << keyword << "=" << keyword << "\r\n";
    }
    const std::filesystem::path work = dir / "work";
    std::filesystem::create_directories(work);
    std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(work);
    ProviderApp::unload();  // the keyword settings are read at start-up
    ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((install / "ZARNEnterpriseSCC.dll").string())));
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);

    const std::string added = "a $Revision$ $Author$ b\nc $Date$ d\n";
    std::ofstream(work / "kw.txt", std::ios::binary) << added;
    const std::string name = platform::files::windowsPath((work / "kw.txt").string());
    LPCSTR names[] = {name.c_str()};
    auto statusOf = [&] {
        LONG status = -1;
        EXPECT_EQ(SccQueryInfo(context, 1, names, &status), SCC_OK);
        return status;
    };
    auto workfile = [&] {
        std::ifstream file(work / "kw.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    auto stored = [&](const char* revision) {
        Answers answers = loggedIn("bob")->exchange(request::get(server::DirectoryKey{"P", "Trunk", ""}, "kw.txt", revision));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        return std::string(content.begin(), content.end());
    };

    std::vector<LONG> addOptions{0};
    ASSERT_EQ(SccAdd(context, nullptr, 1, names, "New.", addOptions.data(), nullptr), SCC_OK);
    EXPECT_EQ(stored("1.1"), added);
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);

    ASSERT_EQ(SccCheckout(context, nullptr, 1, names, "Editing.", 0, nullptr), SCC_OK);
    EXPECT_TRUE(dialogs->questionsAsked().empty());
    EXPECT_EQ(workfile(), added);
    ASSERT_EQ(SccCheckin(context, nullptr, 1, names, "No edit.", 0, nullptr), SCC_OK);
    EXPECT_EQ(revisionOf("", "kw.txt"), "1.2");
    EXPECT_EQ(stored("1.2"), added);
    EXPECT_EQ(workfile().rfind("a $Revision: 1.2 $ $Author: alice $ b\nc $Date: ", 0), 0u) << workfile();
    EXPECT_EQ(statusOf(), SCC_STATUS_CONTROLLED);
}

// A folder no location covers is no project; where the IDE lets the user
// bind it, the project chooser does: Cancel writes nothing, a project picked
// becomes the folder's location, which the next login reads too.
TEST_F(ProviderWithServer, TheProjectChooserBindsAFolderNoLocationCovers) {
    command({"project", "add", "Q", "--store", store().string()});
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    const std::filesystem::path locations = install / "zarnUserData" / "zarn.userlocations.alice.properties";
    auto contents = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = contents(locations);
    char projName[SCC_PRJPATH_LEN + 1] = "unchanged", auxProjPath[SCC_PRJPATH_LEN + 1] = "unchanged";
    char localPath[SCC_PRJPATH_LEN + 1] = "D:\\tools";
    auto getProjPath = [&](BOOL allowChangePath) {
        return SccGetProjPath(context, nullptr, nullptr, projName, localPath, auxProjPath, allowChangePath, nullptr);
    };

    EXPECT_EQ(getProjPath(0), SCC_E_UNKNOWNPROJECT);
    dialogs->projectChooser.add({"Q", std::nullopt, false});
    EXPECT_EQ(getProjPath(1), SCC_I_OPERATIONCANCELED);
    ASSERT_EQ(dialogs->projectChooser.seen().size(), 1u);
    EXPECT_EQ(dialogs->projectChooser.seen()[0].getProjects(), (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(dialogs->projectChooser.seen()[0].getFolder(), "D:\\tools");
    EXPECT_STREQ(projName, "unchanged");
    EXPECT_EQ(contents(locations), before);
    EXPECT_FALSE(std::filesystem::exists(locations.string() + ".old"));

    dialogs->projectChooser.add({"Q", std::nullopt, true});
    EXPECT_EQ(getProjPath(1), SCC_OK);
    EXPECT_STREQ(projName, "Q");
    EXPECT_STREQ(auxProjPath, "");
    EXPECT_EQ(contents(locations), before + "Main_Q__ZARN_WORKFILELOCATION=D\\:\\\\tools\r\n");
    EXPECT_EQ(getProjPath(0), SCC_OK);  // bound now: no second chooser
    EXPECT_EQ(dialogs->projectChooser.seen().size(), 2u);

    char openedName[261] = "", openedPath[261] = "";
    ASSERT_EQ(SccOpenProject(context, nullptr, nullptr, openedName, "D:\\tools\\lib", openedPath, "", nullptr, 0),
              SCC_OK);
    EXPECT_STREQ(openedName, "Q");
    EXPECT_STREQ(openedPath, "lib");
    EXPECT_TRUE(app().fetchDirectoryManager("Q", "Trunk", ""));
    EXPECT_TRUE(app().fetchDirectoryManager("Q", "Trunk", "lib"));

    // The next process reads the location from the file.
    SccUninitialize(context);
    context = nullptr;
    ProviderApp::unload();
    ASSERT_TRUE(ProviderApp::load(platform::files::windowsPath((install / "ZARNEnterpriseSCC.dll").string())));
    ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
    std::snprintf(projName, sizeof projName, "unchanged");
    EXPECT_EQ(getProjPath(0), SCC_OK);
    EXPECT_STREQ(projName, "Q");
}

// What the IDE's text output hears from a check-out, a get and a get that
// cannot write: one error line for each failed file with its name and
// reason, a status line for each file of a call over several, and the
// Cancel button that ends such a call after the files done so far.
class TextOutput : public ProviderWithServer {
protected:
    void SetUp() override {
        ProviderWithServer::SetUp();
        std::filesystem::create_directories(work / "src");
        std::ofstream(install / "zarnUserData" / "zarn.userlocations.alice.properties") << locationOf(work);
        ASSERT_EQ(initialize(passwordOf("alice")), SCC_OK);
        openProject(name("").c_str(), &TextOut::receive);
    }
    std::string name(const std::string& file) const {
        return platform::files::windowsPath((work / "src").string()) + (file.empty() ? "" : "\\" + file);
    }
    // The IDE's list of files, kept alive with their names.
    struct Files {
        std::vector<std::string> names;
        std::vector<LPCSTR> pointers;
        LONG count() const { return static_cast<LONG>(pointers.size()); }
    };
    Files files(std::initializer_list<const char*> shortNames) const {
        Files list;
        for (const char* shortName : shortNames) list.names.push_back(name(shortName));
        for (const std::string& full : list.names) list.pointers.push_back(full.c_str());
        return list;
    }

    const std::filesystem::path work = dir / "work";
};

TEST_F(TextOutput, ALockAnotherUserHoldsFailsTheCheckOutWithTheServersReason) {
    auto bob = loggedIn("bob");
    bob->exchange(request::create(src, "main.c", "int main;\n"));
    bob->exchange(request::lock(src, "main.c"));
    // Bob's archive reaches Alice's open folder through its notification.
    ASSERT_TRUE(eventually([] { return revisionOf("src", "main.c") == "1.1"; }));
    Files list = files({"main.c"});
    EXPECT_EQ(SccCheckout(context, nullptr, 1, list.pointers.data(), "", 0, nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(TextOut::of(SCC_MSG_ERROR), std::vector<std::string>{list.names[0] + ": 'main.c' is locked by bob."});
    // One file: no progress, no Cancel button.
    EXPECT_EQ(TextOut::received.size(), 1u);
}

TEST_F(TextOutput, ACancelAtTheThirdPollEndsAGetAfterThreeFiles) {
    auto bob = loggedIn("bob");
    for (const char* file : {"a.c", "b.c", "c.c", "d.c", "e.c"}) bob->exchange(request::create(src, file, "x\n"));
    ASSERT_TRUE(eventually([] { return revisionOf("src", "e.c") == "1.1"; }));  // notified, as the others before it
    TextOut::cancelAtPoll = 3;
    Files list = files({"a.c", "b.c", "c.c", "d.c", "e.c"});
    EXPECT_EQ(SccGet(context, nullptr, list.count(), list.pointers.data(), 0, nullptr), SCC_I_OPERATIONCANCELED);
    std::vector<bool> fetched;
    for (const char* file : {"a.c", "b.c", "c.c", "d.c", "e.c"})
        fetched.push_back(std::filesystem::exists(work / "src" / file));
    EXPECT_EQ(fetched, (std::vector<bool>{true, true, true, false, false}));
    const std::pair<DWORD, std::string> start{SCC_MSG_STARTCANCEL, ""}, poll{SCC_MSG_DOCANCEL, ""},
        stop{SCC_MSG_STOPCANCEL, ""};
    auto status = [](const char* text) { return std::pair<DWORD, std::string>{SCC_MSG_STATUS, text}; };
    EXPECT_EQ(TextOut::received, (std::vector<std::pair<DWORD, std::string>>{
                                     start, status("Getting 1 of 5: a.c"), poll, status("Getting 2 of 5: b.c"), poll,
                                     status("Getting 3 of 5: c.c"), poll, stop}));
}

// A folder of the workfile's name cannot be replaced by the file; a file
// without an archive and one outside every location fail on their own; the
// lost connection is named.
TEST_F(TextOutput, EachFailedFileOfAGetIsOneErrorLineWithItsReason) {
    auto bob = loggedIn("bob");
    bob->exchange(request::create(src, "held.c", "x\n"));
    bob->exchange(request::create(src, "fine.c", "x\n"));
    // Bob's archives reach Alice's open folder through their notifications.
    ASSERT_TRUE(eventually([] { return revisionOf("src", "held.c") == "1.1" && revisionOf("src", "fine.c") == "1.1"; }));
    // Read-only, as a workfile the get may replace unasked.
    std::filesystem::create_directories(work / "src" / "held.c");
    using std::filesystem::perms;
    std::filesystem::permissions(work / "src" / "held.c", perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    Files list = files({"held.c", "loose.c", "fine.c"});
    list.names.push_back("D:\\elsewhere\\far.c");
    list.pointers.push_back(list.names.back().c_str());
    EXPECT_EQ(SccGet(context, nullptr, list.count(), list.pointers.data(), 0, nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(std::filesystem::exists(work / "src" / "fine.c"));
    EXPECT_EQ(TextOut::of(SCC_MSG_ERROR),
              (std::vector<std::string>{
                  list.names[0] + ": could not write " + list.names[0] + ": " + std::strerror(EISDIR),
                  list.names[1] + ": not under source control",
                  list.names[3] + ": no project location covers its folder"}));
    EXPECT_EQ(TextOut::received.back().first, static_cast<DWORD>(SCC_MSG_STOPCANCEL));

    TextOut::received.clear();
    server->kill();
    Files fine = files({"fine.c"});
    EXPECT_EQ(SccGet(context, nullptr, 1, fine.pointers.data(), 0, nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(TextOut::of(SCC_MSG_ERROR),
              std::vector<std::string>{fine.names[0] + ": the connection to Main was lost"});
}

// Alice's password changes while the server is down: her provider's login
// again is refused, it stops trying, and the next call tells why.
TEST_F(TextOutput, ARefusedLoginAgainIsTheReasonTheNextCallGives) {
    loggedIn("bob")->exchange(request::create(src, "fine.c", "x\n"));
    ASSERT_TRUE(eventually([] { return revisionOf("src", "fine.c") == "1.1"; }));  // notified before the outage
    std::uint16_t port = server->port();
    server->kill();
    command({"user", "passwd", "alice", "--store", store().string()}, "changed-pw\n");
    server = std::make_unique<ServerProcess>(ZARN_SERVER_PATH, store(), dir / "server.log", port);
    const std::string refused = "Main refused the login again: ";
    ASSERT_TRUE(eventually([&] { return app().getConnection().failureReason().rfind(refused, 0) == 0; }));
    TextOut::received.clear();
    Files fine = files({"fine.c"});
    EXPECT_EQ(SccGet(context, nullptr, 1, fine.pointers.data(), 0, nullptr), SCC_E_NONSPECIFICERROR);
    auto errors = TextOut::of(SCC_MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(fine.names[0] + ": " + refused, 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), (fine.names[0] + ": " + refused).size());  // the server's reason follows
}

// Nobody answers the overwrite dialog: the writable workfile stays, the
// get still succeeds, and the IDE is warned.
TEST_F(TextOutput, AnOverwriteNobodyCouldBeAskedKeepsTheWorkfileWithAWarning) {
    loggedIn("bob")->exchange(request::create(src, "mine.c", "theirs\n"));
    ASSERT_TRUE(eventually([] { return revisionOf("src", "mine.c") == "1.1"; }));  // notified
    std::ofstream(work / "src" / "mine.c", std::ios::binary) << "mine\n";
    Files list = files({"mine.c"});
    EXPECT_EQ(SccGet(context, nullptr, 1, list.pointers.data(), 0, nullptr), SCC_OK);
    EXPECT_EQ(dialogs->overwrite.seen().size(), 1u);
    const std::pair<DWORD, std::string> warning{SCC_MSG_WARNING,
                                                list.names[0] + ": not overwritten, as nobody could be asked"};
    EXPECT_EQ(TextOut::received, (std::vector<std::pair<DWORD, std::string>>{warning}));
    std::ifstream file(work / "src" / "mine.c", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "mine\n");
}

// Bob's scc-host prints what his provider tells the IDE: the lock alice
// holds fails his check-out with the server's reason. Without a terminal it
// shows him the file's history and attributes all the same.
TEST_F(ProviderWithServer, TheHostPrintsTheErrorLineOfARefusedCheckOut) {
    auto alice = loggedIn("alice");
    alice->exchange(request::create(src, "a.c", "one\n"));
    alice->exchange(request::lock(src, "a.c"));
    const std::string file = platform::files::windowsPath((folderOf("bob") / "src" / "a.c").string());
    std::string output = bobsHost({"SccOpenProject " + platform::files::windowsPath(folderOf("bob").string()),
                                   "SccCheckout " + file, "SccHistory " + file, "SccProperties " + file});
    EXPECT_NE(output.find("SccCheckout -> -15 SCC_E_NONSPECIFICERROR\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nerror: " + file + ": 'a.c' is locked by alice.\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Revision History for: " + file + "\n  1  1.1  "), std::string::npos) << output;
    EXPECT_NE(output.find("ZARN Attributes for a.c\n"), std::string::npos) << output;
}

// A workfile over the protocol's bound is never sent: its line names the bound.
TEST_F(TextOutput, AWorkfileOverTheWireBoundIsAnErrorLineNamingTheBound) {
    std::ofstream(work / "src" / "big.bin");
    std::filesystem::resize_file(work / "src" / "big.bin", 256u * 1024 * 1024 + 1);  // sparse
    Files list = files({"big.bin"});
    std::vector<LONG> addOptions{0};
    EXPECT_EQ(SccAdd(context, nullptr, 1, list.pointers.data(), "New.", addOptions.data(), nullptr),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(TextOut::of(SCC_MSG_ERROR),
              std::vector<std::string>{list.names[0] + ": Workfile too large for the wire (at most 268435456 bytes)"});
}

// Thirty files added, five of them checked out and in, then all fetched
// again, each call's requests together: the server holds what each file
// held, every workfile comes back, and the log names the files in the
// order the IDE gave them, with no failure among its lines.
TEST_F(ProviderWithServer, ManyFilesAddedCheckedInAndFetchedTogetherAreEachTheirOwn) {
    std::filesystem::path work = dir / "work";
    const std::string root = platform::files::windowsPath(work.string());
    ASSERT_TRUE(loggedInWithLogAt(work));
    std::vector<std::string> shortNames, names;
    for (int i = 0; i < 30; ++i) {
        shortNames.push_back("f" + std::to_string(i) + ".c");
        names.push_back(root + "\\src\\" + shortNames.back());
    }
    auto write = [&](int i, const std::string& content) {
        std::filesystem::path file = work / "src" / shortNames[i];
        if (std::filesystem::exists(file))
            std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::ofstream(file, std::ios::binary) << content;
    };
    auto read = [&](int i) {
        std::ifstream file(work / "src" / shortNames[i], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    auto pointers = [](const std::vector<std::string>& files) {
        std::vector<LPCSTR> result;
        for (const std::string& file : files) result.push_back(file.c_str());
        return result;
    };
    auto logLines = [&] {
        std::ifstream file(install / "zarnEnterpriseSCCClient.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    };
    // The lines since `from` that name one of the files, in their order.
    auto filesLogged = [&](std::size_t from, const std::vector<std::string>& files) {
        std::vector<std::string> lines = logLines(), named;
        for (std::size_t i = from; i < lines.size(); ++i)
            for (const std::string& file : files)
                if (lines[i].ends_with(" " + file + "\r") || lines[i].ends_with(" " + file)) named.push_back(file);
        return named;
    };
    auto failuresLogged = [&] {
        std::size_t failures = 0;
        for (const std::string& line : logLines()) failures += line.find("caught") != std::string::npos;
        return failures;
    };

    for (int i = 0; i < 30; ++i) write(i, "int f" + std::to_string(i) + ";\n");
    auto all = pointers(names);
    std::vector<LONG> options(all.size(), 0);
    ASSERT_EQ(SccAdd(context, nullptr, 30, all.data(), "New.", options.data(), nullptr), SCC_OK);
    for (const std::string& shortName : shortNames) EXPECT_EQ(revisionOf("src", shortName), "1.1") << shortName;

    std::vector<std::string> edited{names[3], names[9], names[14], names[20], names[27]};
    auto some = pointers(edited);
    ASSERT_EQ(SccCheckout(context, nullptr, 5, some.data(), "Editing.", 0, nullptr), SCC_OK);
    for (int i : {3, 9, 14, 20, 27}) write(i, "int f" + std::to_string(i) + " = 2;\n");
    std::size_t before = logLines().size();
    ASSERT_EQ(SccCheckin(context, nullptr, 5, some.data(), "Changed.", 0, nullptr), SCC_OK);
    EXPECT_EQ(filesLogged(before, edited), edited);
    auto bob = loggedIn("bob");
    for (int i : {3, 9, 14, 20, 27}) {
        EXPECT_EQ(revisionOf("src", shortNames[i]), "1.2");
        Answers answers = bob->exchange(request::get(src, shortNames[i]));
        const auto& content = the<ServerResponseGetRevision>(answers).content.get();
        EXPECT_EQ(std::string(content.begin(), content.end()), read(i));
    }

    for (const std::string& shortName : shortNames) {
        std::filesystem::permissions(work / "src" / shortName, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove(work / "src" / shortName);
    }
    before = logLines().size();
    ASSERT_EQ(SccGet(context, nullptr, 30, all.data(), 0, nullptr), SCC_OK);
    EXPECT_EQ(filesLogged(before, names), names);
    for (int i = 0; i < 30; ++i) {
        bool changed = i == 3 || i == 9 || i == 14 || i == 20 || i == 27;
        EXPECT_EQ(read(i), "int f" + std::to_string(i) + (changed ? " = 2;\n" : ";\n")) << shortNames[i];
    }
    EXPECT_EQ(failuresLogged(), 0u);
}
