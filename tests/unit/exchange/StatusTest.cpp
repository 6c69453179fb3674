// Status queries and file lists through the entry points, with joe logged in
// and the directories' listings played by the scripted server.
#include "tests/unit/exchange/LoggedInFixture.h"

#include "tests/unit/workfile/ArchiveFixture.h"

#include <cstdlib>
#include <set>
#include <tuple>

namespace {

constexpr std::int32_t expandKeywords = 1 << ArchiveAttributes::EXPANDKEYWORDS;

std::vector<std::uint8_t> digestOf(const std::string& content) {
    Sha1Digest digest = sha1Digest(bytes(content));
    return {digest.begin(), digest.end()};
}

// The summary of an archive whose default revision 1.4 holds `content`.
SkinnyLogfileInfo archive(const std::string& name, const std::string& content, std::int32_t attributes = 0) {
    SkinnyLogfileInfo info = summary(name, "1.4", attributes);
    info.defaultRevisionDigest = digestOf(content);
    return info;
}

SkinnyLogfileInfo locked(SkinnyLogfileInfo info, std::int32_t locks, const std::string& lockers,
                         std::map<std::string, std::string> revisions, const std::string& lockedWorkfile) {
    info.lockCount = locks;
    info.lockedByString = lockers;
    info.lockedRevisions = std::move(revisions);
    info.lockedWorkfileName = lockedWorkfile;
    return info;
}

// What a list callback was told: add or keep, status, file name.
using Told = std::tuple<bool, LONG, std::string>;

struct ListCallback {
    std::vector<Told> told;
    int answerFalseAt = -1;  // the call (from 0) that asks to stop

    static BOOL SCCAPI populate(void* self, BOOL addKeep, LONG status, LPCSTR fileName) {
        auto& callback = *static_cast<ListCallback*>(self);
        callback.told.emplace_back(addKeep != 0, status, fileName);
        return static_cast<int>(callback.told.size()) - 1 == callback.answerFalseAt ? 0 : 1;
    }
};

// Joe logged in; C:\ is a folder of the test, so that C:\work\a (project
// Alpha) holds real workfiles; the usual keyword settings.
class StatusQueries : public LoggingIn {
protected:
    void SetUp() override {
        LoggingIn::SetUp();
        setenv("ZARN_DRIVE_C", (folder / "c").c_str(), 1);
        ProviderApp::unload();  // the keyword settings are read at start-up
        if (!logOn) std::filesystem::remove(folder / "zarnEnableSCCLogging.zarn");
        std::filesystem::create_directories(folder / "zarnBehaviorProperties");
        std::ofstream(folder / "zarnBehaviorProperties" / "zarn.keywords.properties", std::ios::binary)
            << usualKeywordsFile();
        start();
        ASSERT_EQ(loggedIn(), SCC_OK);
    }
    void TearDown() override {
        LoggingIn::TearDown();
        unsetenv("ZARN_DRIVE_C");
    }

    // The cache of Alpha's directory below C:\work\a, listed with the summaries.
    void cached(const std::string& appendedPath, std::vector<SkinnyLogfileInfo> summaries) {
        Caller caller([&] { app().lookupDirectoryManager("Alpha", "Trunk", appendedPath); });
        answerListing(std::move(summaries));
        ASSERT_TRUE(caller.finishesWithin(5000));
    }
    // The server's side of a registration that an entry point makes.
    void answerListing(std::vector<SkinnyLogfileInfo> summaries) {
        std::unique_ptr<ClientRequestRegisterClientListener> request;
        std::int32_t number = readExchange(server, &request);
        ServerResponseRegisterClientListener answer = listing(request->appendedPath.get(), std::move(summaries));
        answer.projectName = request->projectName.get();
        server.send(answer);
        server.send(transactionEnd(number));
    }
    // A workfile below C:\work\a.
    void workfile(const std::string& relative, const std::string& content) {
        std::filesystem::path path = folder / "c" / "work" / "a" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Answered from the caches: on the test's thread, which plays no server,
    // unless a directory is new.
    std::vector<LONG> queryInfo(const std::vector<std::string>& names) {
        std::vector<LPCSTR> pointers;
        for (const std::string& name : names) pointers.push_back(name.c_str());
        std::vector<LONG> statuses(names.size(), -1);
        EXPECT_EQ(SccQueryInfo(context, static_cast<LONG>(names.size()), pointers.data(), statuses.data()), SCC_OK);
        return statuses;
    }

    // Off, a large query checks its files on several threads; on, each as
    // it is named.
    bool logOn = true;
};

class NotLoggedIn : public LoggingIn {};

}  // namespace

TEST_F(StatusQueries, StatusWordsFromTheCacheAndTheWorkfile) {
    const std::string src = "C:\\work\\a\\src\\";
    struct Case {
        SkinnyLogfileInfo archive;
        const char* workfile;  // nullptr: none on disk
        LONG expected;
    } cases[] = {
        // Locked by ann and joe, the lock recorded for this very file (in other letter case).
        {locked(archive("both.c", "x"), 2, "ann joe", {{"ann", "1.3"}, {"joe", "1.4"}}, "c:\\WORK\\A\\SRC\\both.c"),
         "x", 0x1013},
        {locked(archive("other.c", "x"), 1, "ann", {{"ann", "1.4"}}, src + "other.c"), "x", 0x5},
        // A locker whose name contains joe's is somebody else.
        {locked(archive("joey.c", "x"), 1, "joey", {{"joey", "1.4"}}, src + "joey.c"), "x", 0x5},
        // Joe's lock, recorded for a workfile elsewhere.
        {locked(archive("mine.c", "x"), 1, "joe", {{"joe", "1.4"}}, "C:\\elsewhere\\mine.c"), nullptr, 0x1001},
        // A key of the locked revisions names the locker as well as the text does.
        {locked(archive("keyed.c", "x"), 1, "", {{"joe", "1.4"}}, src + "keyed.c"), "x", 0x1003},
        {[] {
             SkinnyLogfileInfo info = archive("gone.c", "x");
             info.obsoleteFlag = true;
             return info;
         }(),
         nullptr, 0x41},
        {archive("edited.c", "x"), "y", 0x801},
        {archive("empty.c", ""), "", 0x1},
        {archive("emptied.c", "x"), "", 0x801},
        {[] {
             SkinnyLogfileInfo info = archive("short.c", "x");
             std::vector<std::uint8_t> digest = digestOf("x");
             digest.pop_back();  // 19 bytes
             info.defaultRevisionDigest = digest;
             return info;
         }(),
         "x", 0x801},
        // Compared with its keywords contracted.
        {archive("expanded.c", "$Revision$ x", expandKeywords), "$Revision: 1.4 $ x", 0x1},
        {archive("kept.c", "$Revision$ x"), "$Revision: 1.4 $ x", 0x801},
    };
    std::vector<SkinnyLogfileInfo> summaries;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        summaries.push_back(c.archive);
        names.push_back(src + std::string(c.archive.shortWorkfileName.get()));
        if (c.workfile) workfile("src/" + std::string(c.archive.shortWorkfileName.get()), c.workfile);
    }
    cached("src", summaries);
    names.push_back(src + "absent.c");  // a covered folder, no archive
    names.push_back("D:\\elsewhere\\x.c");  // no location covers it
    workfile("src/absent.c", "x");

    std::vector<LONG> statuses = queryInfo(names);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(statuses[i], cases[i].expected) << names[i];
    EXPECT_EQ(statuses[std::size(cases)], 0);
    EXPECT_EQ(statuses[std::size(cases) + 1], 0);

    EXPECT_EQ(count(formatText("SccQueryInfo for %zu files", names.size())), 1);
    EXPECT_EQ(count("\t IS CONTROLLED: '" + src + "both.c'"), 1);
    EXPECT_EQ(count("\tgetFileStatus called with NULL skinnyLogfileInfo for '" + src + "absent.c'"), 1);
    EXPECT_EQ(count("\tNOT CONTROLLED: '" + src + "absent.c'"), 1);
    EXPECT_EQ(count("\tno directory manager found for: 'D:\\elsewhere\\x.c'"), 1);
    EXPECT_EQ(count("\tNOT CONTROLLED: 'D:\\elsewhere\\x.c'"), 1);
}

// A workfile whose content cannot be read (held open without sharing on
// Windows): a sysfs attribute claims 4096 bytes and gives fewer, so reading
// it fails even for root.
TEST_F(StatusQueries, AnUnreadableWorkfileLeavesOutOnlyModified) {
    const std::filesystem::path attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!std::filesystem::exists(attribute)) GTEST_SKIP() << "no sysfs attribute to read";
    cached("src", {locked(archive("held.c", "x"), 1, "ann", {{"ann", "1.4"}}, "")});
    std::filesystem::create_directories(folder / "c" / "work" / "a" / "src");
    std::filesystem::create_symlink(attribute, folder / "c" / "work" / "a" / "src" / "held.c");

    EXPECT_EQ(queryInfo({"C:\\work\\a\\src\\held.c"}), std::vector<LONG>{0x5});
    EXPECT_EQ(count("\tgetFileStatus cannot compare 'C:\\work\\a\\src\\held.c': 'File read error in "
                    "CurrentWorkfileDigestManager::computeAndStoreDigest for file: 'C:\\work\\a\\src\\held.c''"),
              1);
}

// A directory met for the first time is registered on the way.
TEST_F(StatusQueries, AFirstQueryInADirectoryRegistersIt) {
    std::vector<LONG> statuses;
    Caller caller([&] { statuses = queryInfo({"C:\\work\\a\\b\\deep\\x.c"}); });
    std::unique_ptr<ClientRequestRegisterClientListener> request;
    std::int32_t number = readExchange(server, &request);
    EXPECT_EQ(request->projectName.get(), "Alpha");
    EXPECT_EQ(request->viewName.get(), "Beta");
    EXPECT_EQ(request->appendedPath.get(), "deep");
    ServerResponseRegisterClientListener answer = listing("deep", {archive("x.c", "x")});
    answer.projectName = "Alpha";
    answer.viewName = "Beta";
    server.send(answer);
    server.send(transactionEnd(number));
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(statuses, std::vector<LONG>{0x1});
}

TEST_F(StatusQueries, QueryInfoExTellsEachFileItsTipRevisionUntilTheCallerStops) {
    cached("src", {archive("main.c", "x")});
    const std::string controlled = "C:\\work\\a\\src\\main.c", uncontrolled = "D:\\elsewhere\\x.c";
    LPCSTR names[] = {controlled.c_str(), uncontrolled.c_str()};

    struct Seen {
        SccQueryInfoExRecord record;
        std::string tipRevision;
    };
    struct Callback {
        std::vector<Seen> seen;
        bool goOn = true;
        static BOOL SCCAPI call(void* self, SccQueryInfoExRecord* record) {
            auto& callback = *static_cast<Callback*>(self);
            callback.seen.push_back({*record, record->tipRevision});
            return callback.goOn;
        }
    };

    Callback all;
    LONG statuses[2] = {-1, -1};
    EXPECT_EQ(SccQueryInfoEx(context, 2, names, statuses, &Callback::call, &all), SCC_OK);
    EXPECT_EQ(statuses[0], 0x1);
    EXPECT_EQ(statuses[1], 0);
    ASSERT_EQ(all.seen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const SccQueryInfoExRecord& record = all.seen[i].record;
        EXPECT_EQ(record.size, 36);
        EXPECT_EQ(record.reserved1, 0);
        EXPECT_EQ(record.reserved2, 1);
        EXPECT_EQ(record.fileName, names[i]);  // the IDE's own text
        EXPECT_EQ(std::tie(record.reserved5, record.reserved6, record.reserved7, record.reserved8),
                  std::make_tuple(0, 0, 0, 0));
    }
    EXPECT_EQ(all.seen[0].tipRevision, "1.4");
    EXPECT_EQ(all.seen[1].tipRevision, "");
    EXPECT_EQ(count("getTipRevisionInfo return."), 2);

    Callback first{{}, false};
    EXPECT_EQ(SccQueryInfoEx(context, 2, names, statuses, &Callback::call, &first), SCC_I_OPERATIONCANCELED);
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(statuses[1], 0);  // every status was set before the first call
}

TEST_F(StatusQueries, DirQueryInfoTellsUncoveredControlledAndEmptyFolders) {
    cached("src", {archive("main.c", "x")});
    LPCSTR folders[] = {"C:\\work\\a\\src", "C:\\work\\a\\empty", "D:\\elsewhere"};
    LONG statuses[3] = {-1, -1, -1};
    SCCRTN result = SCC_E_NONSPECIFICERROR;
    Caller caller([&] { result = SccDirQueryInfo(context, 3, folders, statuses); });
    answerListing({});  // the empty folder's first registration
    ASSERT_TRUE(caller.finishesWithin(5000));
    EXPECT_EQ(result, SCC_OK);
    EXPECT_EQ(std::vector<LONG>(statuses, statuses + 3),
              (std::vector<LONG>{SCC_DIRSTATUS_CONTROLLED, SCC_DIRSTATUS_EMPTYPROJ, SCC_DIRSTATUS_NOTCONTROLLED}));
    EXPECT_EQ(count("\t IS CONTROLLED: 'C:\\work\\a\\empty'"), 1);
    EXPECT_EQ(count("\tNOT CONTROLLED: 'D:\\elsewhere'"), 1);
}

// A folder that another IDE thread is registering is answered from its
// listing, not as an empty project.
TEST_F(StatusQueries, AFolderBeingRegisteredIsWaitedFor) {
    Caller registering([] { app().lookupDirectoryManager("Alpha", "Trunk", "src"); });
    std::unique_ptr<ClientRequestRegisterClientListener> request;
    std::int32_t number = readExchange(server, &request);  // the cache is published, not yet filled
    LPCSTR folders[] = {"C:\\work\\a\\src"};
    LONG status = -1;
    Caller querying([&] { SccDirQueryInfo(context, 1, folders, &status); });
    EXPECT_FALSE(querying.finishesWithin(100));
    ServerResponseRegisterClientListener answer = listing("src", {archive("main.c", "x")});
    answer.projectName = "Alpha";
    server.send(answer);
    server.send(transactionEnd(number));
    ASSERT_TRUE(querying.finishesWithin(5000));
    EXPECT_EQ(status, SCC_DIRSTATUS_CONTROLLED);
}

// The IDE's list for each command: which files are taken off it (false),
// and which files that share a listed file's root are added (true), named in
// the listed file's own folder, where the command applies to them: Form.rc
// is checked out by joe, Form.h is not.
TEST_F(StatusQueries, PopulateListPerCommand) {
    const std::string src = "C:\\work\\a\\src\\";
    cached("src", {locked(archive("mine.c", "x"), 1, "joe", {{"joe", "1.4"}}, src + "mine.c"), archive("form.cpp", "x"),
                   archive("Form.h", "x"), locked(archive("Form.rc", "x"), 1, "joe", {{"joe", "1.2"}}, src + "Form.rc")});
    const std::string mine = src + "mine.c", form = src + "form.cpp", added = src + "Form.h", fresh = src + "new.c";
    LPCSTR names[] = {mine.c_str(), form.c_str(), fresh.c_str()};
    const Told related{true, 0x1, added}, relatedOut{true, 0x1003, src + "Form.rc"};

    struct Case {
        SCCCOMMAND command;
        std::vector<Told> expected;
    } cases[] = {
        {SCC_COMMAND_GET, {related, relatedOut}},
        {SCC_COMMAND_CHECKIN, {relatedOut}},
        {SCC_COMMAND_UNCHECKOUT, {relatedOut}},
        {static_cast<SCCCOMMAND>(42), {related, relatedOut}},
        {SCC_COMMAND_CHECKOUT, {{false, 0x1003, mine}, related}},
        {SCC_COMMAND_ADD, {{false, 0x1003, mine}, {false, 0x1, form}}},
        {SCC_COMMAND_REMOVE, {{false, 0x1003, mine}, {false, 0x1, form}, {false, 0, fresh}}},
        {SCC_COMMAND_RENAME, {{false, 0x1003, mine}, {false, 0x1, form}, {false, 0, fresh}}},
        {SCC_COMMAND_OPTIONS, {{false, 0x1003, mine}, {false, 0x1, form}, {false, 0, fresh}}},
        {SCC_COMMAND_DIFF, {{false, 0, fresh}, related, relatedOut}},
        {SCC_COMMAND_HISTORY, {{false, 0, fresh}, related, relatedOut}},
        {SCC_COMMAND_PROPERTIES, {{false, 0, fresh}, related, relatedOut}},
    };
    for (const Case& c : cases) {
        ListCallback callback;
        LONG statuses[3] = {-1, -1, -1};
        EXPECT_EQ(SccPopulateList(context, c.command, 3, names, &ListCallback::populate, &callback, statuses, 0),
                  SCC_OK);
        EXPECT_EQ(callback.told, c.expected) << "command " << c.command;
        EXPECT_EQ(std::vector<LONG>(statuses, statuses + 3), (std::vector<LONG>{0x1003, 0x1, 0}));
    }
    EXPECT_EQ(count("\tAdded file: " + added), 6);
    EXPECT_EQ(count("\tNOT CONTROLLED: '" + fresh + "'"), static_cast<long>(std::size(cases)));

    // A false answer stops the list: no later file is looked at, nothing is added.
    ListCallback stopping;
    stopping.answerFalseAt = 0;
    LONG statuses[3] = {-1, -1, -1};
    EXPECT_EQ(SccPopulateList(context, SCC_COMMAND_CHECKOUT, 3, names, &ListCallback::populate, &stopping, statuses, 0),
              SCC_OK);
    EXPECT_EQ(stopping.told, (std::vector<Told>{{false, 0x1003, mine}}));
    EXPECT_EQ(statuses[1], -1);
}

// Directory mode lists what the server holds in each folder, removed
// archives left out; short names that would leave the folder or name a
// stream are never listed, nor added as related files.
TEST_F(StatusQueries, PopulateListOfFoldersAndTheServersShortNames) {
    const std::string src = "C:\\work\\a\\src\\";
    SkinnyLogfileInfo gone = archive("gone.c", "x");
    gone.obsoleteFlag = true;
    cached("src", {archive("a.c", "x"), archive("a.h", "x"), gone, archive("..", "x"), archive("..\\x", "x"),
                   archive("a.\\x", "x"), archive("a.b:s", "x"), archive("", "x"), archive("a. ", "x")});
    cached("", {archive("top.c", "x")});
    LPCSTR folders[] = {"C:\\work\\a\\src", "C:\\work\\a"};

    ListCallback all;
    EXPECT_EQ(SccPopulateList(context, SCC_COMMAND_GET, 2, folders, &ListCallback::populate, &all, nullptr, SCC_PL_DIR),
              SCC_OK);
    EXPECT_EQ(std::set<Told>(all.told.begin(), all.told.end()),
              (std::set<Told>{{true, 0x1, src + "a.c"}, {true, 0x1, src + "a.h"}, {true, 0x1, "C:\\work\\a\\top.c"}}));
    EXPECT_EQ(all.told.size(), 3u);

    ListCallback stopping;
    stopping.answerFalseAt = 0;
    SccPopulateList(context, SCC_COMMAND_GET, 2, folders, &ListCallback::populate, &stopping, nullptr, SCC_PL_DIR);
    EXPECT_EQ(stopping.told.size(), 1u);

    ListCallback related;
    const std::string listed = src + "a.c";
    LPCSTR names[] = {listed.c_str()};
    LONG status = -1;
    SccPopulateList(context, SCC_COMMAND_GET, 1, names, &ListCallback::populate, &related, &status, 0);
    EXPECT_EQ(related.told, (std::vector<Told>{{true, 0x1, src + "a.h"}}));
}

TEST_F(NotLoggedIn, QueriesBeforeTheLogin) {
    LPCSTR names[] = {"C:\\work\\a\\main.c"};
    LONG status = -1;
    ListCallback callback;
    EXPECT_EQ(SccPopulateList(nullptr, SCC_COMMAND_GET, 1, names, &ListCallback::populate, &callback, &status, 0),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(count("Caught unknown exception in SccPopulateList"), 1);
    EXPECT_TRUE(callback.told.empty());

    // The status query answers "not controlled" for each file, and succeeds.
    EXPECT_EQ(SccQueryInfo(nullptr, 1, names, &status), SCC_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count("\tcaught CString exception for: 'C:\\work\\a\\main.c': 'Unknown user name!'"), 1);
    EXPECT_FALSE(server.connectionPending(50));
}

// Consecutive files of one folder share its cache; each file still reads its
// own folder's, across every boundary the IDE's list crosses.
TEST_F(StatusQueries, FilesAcrossFoldersEachReadTheirOwnFoldersCache) {
    cached("src", {archive("main.c", "x"), archive("edited.c", "x")});
    cached("lib", {archive("main.c", "z"), archive("missing.c", "x")});
    workfile("src/main.c", "x");
    workfile("src/edited.c", "y");
    workfile("lib/main.c", "x");
    workfile("lib/none.c", "x");
    const struct {
        const char* name;
        LONG expected;
    } cases[] = {
        {"C:\\work\\a\\src\\main.c", 0x1},
        {"C:\\work\\a\\src\\edited.c", 0x801},
        {"C:\\work\\a\\lib\\main.c", 0x801},  // the same short name, lib's archive
        {"C:\\work\\a\\lib\\missing.c", 0x1},  // no workfile
        {"C:\\work\\a\\lib\\none.c", 0},       // no archive
        {"D:\\elsewhere\\main.c", 0},          // no location
        {"C:\\work\\a\\src\\main.c", 0x1},
        {"C:\\work\\a\\src\\edited.c", 0x801},
        {"C:\\work\\a\\lib\\main.c", 0x801},
        {"C:\\work\\a\\src\\none.c", 0},  // neither archive nor workfile
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.name);
    std::vector<LONG> statuses = queryInfo(names);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(statuses[i], cases[i].expected) << i << " " << names[i];
}

namespace {

struct IdeLine {
    DWORD type;
    std::string text;
    long thread;
};
std::vector<IdeLine> ideLines;

long SCCAPI ideTextOut(LPCSTR text, DWORD type) {
    ideLines.push_back({type, text, platform::Thread::currentId()});
    return SCC_MSG_RTN_OK;
}

}  // namespace

// 900 files in three folders, a quarter each unchanged, edited, without a
// workfile and without an archive, every fifth locked by ann; the IDE's text
// output recorded.
class LargeQueries : public StatusQueries {
protected:
    void SetUp() override {
        StatusQueries::SetUp();
        constexpr int folders = 3, filesPerFolder = 300;
        for (int d = 0; d < folders; ++d) {
            const std::string folderName = "d" + std::to_string(d);
            std::vector<SkinnyLogfileInfo> summaries;
            for (int f = 0; f < filesPerFolder; ++f) {
                const std::string shortName = "f" + std::to_string(f) + ".c";
                names.push_back("C:\\work\\a\\" + folderName + "\\" + shortName);
                const bool lockedByAnn = f % 5 == 0;
                LONG status = SCC_STATUS_CONTROLLED | (lockedByAnn ? SCC_STATUS_OUTOTHER : 0);
                switch (f % 4) {
                case 0:  // unchanged
                    workfile(folderName + "/" + shortName, shortName);
                    break;
                case 1:  // edited
                    workfile(folderName + "/" + shortName, "edited");
                    status |= SCC_STATUS_MODIFIED;
                    break;
                case 2:  // no workfile
                    break;
                case 3:  // no archive
                    workfile(folderName + "/" + shortName, shortName);
                    expected.push_back(0);
                    continue;
                }
                SkinnyLogfileInfo info = archive(shortName, shortName);
                summaries.push_back(lockedByAnn ? locked(info, 1, "ann", {{"ann", "1.4"}}, "") : info);
                expected.push_back(status);
            }
            cached(folderName, std::move(summaries));
        }
        static_cast<ProviderContext*>(context)->textOut = &ideTextOut;
        ideLines.clear();
    }

    // The query of all gives each file the status a query of that file alone
    // gives, and tells the IDE of the files in its order, on the calling thread.
    void expectEachFilesOwnStatusAndProgress() {
        EXPECT_EQ(queryInfo(names), expected);
        std::vector<std::string> progress;
        for (const IdeLine& line : ideLines) {
            EXPECT_EQ(line.thread, platform::Thread::currentId());
            if (line.type == SCC_MSG_STATUS) progress.push_back(line.text);
        }
        for (std::size_t i = 0; i < names.size(); i += 7) EXPECT_EQ(queryInfo({names[i]})[0], expected[i]) << names[i];
        ASSERT_EQ(progress.size(), names.size());
        EXPECT_EQ(progress.front(), "Reading the status of 1 of 900: f0.c");
        EXPECT_EQ(progress[300], "Reading the status of 301 of 900: f0.c");
        EXPECT_EQ(progress.back(), "Reading the status of 900 of 900: f299.c");
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_NE(progress[i].find(formatText(" %zu of ", i + 1)), std::string::npos) << progress[i];
    }

    std::vector<std::string> names;
    std::vector<LONG> expected;
};

class QuietLargeQueries : public LargeQueries {
protected:
    QuietLargeQueries() { logOn = false; }
};

// With the log on, the log tells of the files in the IDE's order.
TEST_F(LargeQueries, ALargeQueryGivesWhatOneFileAtATimeGivesInTheIdesOrder) {
    expectEachFilesOwnStatusAndProgress();
    std::vector<std::string> told;
    for (const std::string& line : logged())
        if (line.rfind("\t IS CONTROLLED: '", 0) == 0 || line.rfind("\tNOT CONTROLLED: '", 0) == 0)
            told.push_back(line.substr(line.find('\'') + 1, line.size() - line.find('\'') - 2));
    told.resize(names.size());  // the large query's, before those of the files alone
    EXPECT_EQ(told, names);
}

// With the log off, the files are checked on several threads.
TEST_F(QuietLargeQueries, ALargeQueryGivesWhatOneFileAtATimeGives) { expectEachFilesOwnStatusAndProgress(); }
