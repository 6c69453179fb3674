// Links that another user of the machine plants in the installation folder,
// which every user shares, where the provider is about to make a file: the
// victim, a file and a folder of the user's own elsewhere, stays as it was,
// and the operation either succeeds on files of the provider's own or fails
// without harm.
#include "tests/unit/exchange/CompareFixture.h"

#include "provider/workfile/DigestStoreFile.h"

#include <cctype>

namespace {

namespace fs = std::filesystem;

// Plants symbolic and hard links where the provider writes, runs one operation per table row
// (logging, saving the digest stores or comparing) and checks that the victim is unchanged. SetUp
// makes the victim, the row's before step plants the link, and the test body picks the operation.
// For a compare, whileFetching can plant it later, from inside the server's answer. The class is
// declared ahead because the row's callbacks take it by reference, while the class needs the
// complete row type as its parameter.
class LocalLinks;

struct Planted {
    const char* what;
    enum Operation { logging, savingDigests, comparing } operation;
    // Runs after the workfile is written and before the operation; may be empty.
    std::function<void(LocalLinks&)> before;
    // While a compare's revision is on its way: given the temporary file.
    std::function<void(LocalLinks&, const fs::path&)> whileFetching;
    // Read by the comparing branch alone: whether the visual compare is expected to come about. If
    // false, the server's side answers nothing.
    bool succeeds;
};

// The paths are public because the table's lambdas are not members and have to reach them.
class LocalLinks : public Comparing, public ::testing::WithParamInterface<Planted> {
public:
    using Comparing::sharedTempFolder;
    using Comparing::tempFolder;
    fs::path home() const { return folder / "home"; }
    fs::path victim() const { return home() / ".profile"; }
    fs::path log() const { return folder / "zarnEnterpriseSCCClient.log"; }
    fs::path store() const { return folder / "zarnUserData" / "currentWorkfileDigestStore.joe.dat"; }
    fs::path origins() const { return folder / "zarnUserData" / "workfileOrigins.joe.dat"; }
    // Has to equal the name the provider tries first. With another name, the two rows that plant a
    // link here would pass without the link ever being met.
    fs::path firstTempFile() const { return tempFolder() / "ZARN1000.tmp.1.2.c"; }
    // The native name of a temporary file the provider named.
    static fs::path nativeName(const std::string& windowsName) { return *platform::files::nativePath(windowsName); }

protected:
    void SetUp() override {
        Comparing::SetUp();
        fs::create_directories(home());
        std::ofstream(victim()) << "echo original\n";
        // Set explicitly, so that the umask does not matter. Group and others can read, so a
        // change to owner-only access made through a link would show.
        fs::permissions(victim(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
        fs::permissions(home(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }

    fs::perms permissionsOf(const fs::path& path) const { return fs::status(path).permissions() & fs::perms::mask; }
    void expectVictimUntouched() const {
        EXPECT_EQ(contentOf(victim()), "echo original\n");
        EXPECT_EQ(permissionsOf(victim()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
        EXPECT_EQ(permissionsOf(home()), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
        // The victim is the only entry; a file created through a link to this folder would make it
        // two.
        EXPECT_EQ(std::distance(fs::directory_iterator(home()), {}), 1);
    }
};

// The enumerator is a bit number, so it is shifted to give the attribute word that answerGet
// takes.
constexpr std::int32_t protectWorkfile = 1 << ArchiveAttributes::PROTECTWORKFILE;

const Planted planted[] = {
    {"a link in place of the log", Planted::logging,
     [](LocalLinks& test) {
         // create_symlink fails on a name that is taken, so the log has to go first.
         fs::remove(test.log());
         fs::create_symlink(test.victim(), test.log());
     },
     {}, false},
    {"a hard link in place of the log", Planted::logging,
     [](LocalLinks& test) {
         fs::remove(test.log());
         // A hard link is an ordinary file that shares the victim's content and permissions:
         // is_symlink() is false for it, and only its link count gives it away.
         fs::create_hard_link(test.victim(), test.log());
     },
     {}, false},
    {"a link where the store was written before it is renamed", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_symlink(test.victim(), test.store().string() + ".new"); }, {}, true},
    {"a link in place of the store", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_symlink(test.victim(), test.store()); }, {}, true},
    {"a hard link in place of the store", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_hard_link(test.victim(), test.store()); }, {}, true},
    {"a link in place of the store's backup", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_symlink(test.victim(), test.store().string() + ".old"); }, {}, true},
    {"a link in place of the written revisions", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_symlink(test.victim(), test.origins()); }, {}, true},
    {"a hard link in place of the written revisions", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_hard_link(test.victim(), test.origins()); }, {}, true},
    {"a link to an endless device in place of the store", Planted::savingDigests,
     [](LocalLinks& test) { fs::create_symlink("/dev/zero", test.store()); }, {}, true},
    {"a link at the first temporary name", Planted::comparing,
     [](LocalLinks& test) {
         // The link needs an existing folder to stand in, and the provider may not have made it
         // yet.
         fs::create_directories(test.tempFolder());
         fs::create_symlink(test.victim(), test.firstTempFile());
     },
     {}, true},
    {"a hard link at the first temporary name", Planted::comparing,
     [](LocalLinks& test) {
         fs::create_directories(test.tempFolder());
         fs::create_hard_link(test.victim(), test.firstTempFile());
     },
     {}, true},
    {"the temporary file replaced by a link while the revision is fetched", Planted::comparing, {},
     [](LocalLinks& test, const fs::path& tempFile) {
         // By now the provider has made and named the file, so the link takes the place of one it
         // already knows.
         fs::remove(tempFile);
         fs::create_symlink(test.victim(), tempFile);
     },
     true},
    {"the user's temporary folder replaced by a link while the revision is fetched", Planted::comparing, {},
     [](LocalLinks& test, const fs::path&) {
         // The temporary file moves along with its folder. The old path then leads to home, where
         // anything created by name would be counted as a second entry.
         fs::rename(test.tempFolder(), test.tempFolder().string() + ".moved");
         fs::create_directory_symlink(test.home(), test.tempFolder());
     },
     true},
    {"a link in place of the user's temporary folder", Planted::comparing,
     [](LocalLinks& test) {
         // Only the shared parent is made, so that the user's own folder name is free for the
         // link.
         fs::create_directories(test.sharedTempFolder());
         fs::create_directory_symlink(test.home(), test.tempFolder());
     },
     {}, false},
    {"a link in place of the temporary folder", Planted::comparing,
     [](LocalLinks& test) { fs::create_directory_symlink(test.home(), test.sharedTempFolder()); }, {}, false},
};

// Found by the test framework through the argument's namespace; failures then print the row's
// description instead of its raw bytes.
void PrintTo(const Planted& link, std::ostream* out) { *out << link.what; }

}  // namespace

TEST_P(LocalLinks, RedirectNothing) {
    const Planted& link = GetParam();
    write("mine");
    if (link.before) link.before(*this);
    switch (link.operation) {
    case Planted::logging:
        // Written through a link, the text after the line break would stand as a line of its own
        // in the victim.
        app().logMessage("No such revision.\necho planted");
        break;
    case Planted::savingDigests: {
        fs::last_write_time(workfile(), fs::last_write_time(workfile()) - std::chrono::hours(1));  // a digest kept
        app().getDigestManager().getDigest("C:\\work\\a\\a.c", KeywordMode::None);
        // Twenty bytes of value 1, the length of a SHA-1 digest; this note is the single entry
        // expected in the origins below.
        app().getDigestManager().noteWritten("C:\\work\\a\\a.c", "1.2", std::vector<std::uint8_t>(20, 1));
        EXPECT_NO_THROW(app().getDigestManager().writeStore());
        // The link must have given way to a file of the provider's own, which then decodes to the
        // one digest taken above.
        EXPECT_FALSE(fs::is_symlink(store()));
        EXPECT_EQ(decodeDigestStore(contentOf(store())).entries.size(), 1u);
        EXPECT_FALSE(fs::is_symlink(origins()));
        EXPECT_EQ(decodeWorkfileOrigins(contentOf(origins())).size(), 1u);
        break;
    }
    case Planted::comparing: {
        // The digest is that of "one" while the workfile holds "mine", so the files differ whether
        // or not the visual compare can open.
        SCCRTN result = diff(0, digestOf("one"), [&] {
            if (!link.succeeds) return;
            answerGet(nullptr, std::nullopt, protectWorkfile, [&](const std::string& tempFile) {
                // Called while the revision is on its way. The provider names the file in Windows
                // form, so the name is translated before the row touches the file.
                if (link.whileFetching) link.whileFetching(*this, nativeName(tempFile));
            });
        });
        EXPECT_EQ(result, SCC_I_FILEDIFFERS);
        EXPECT_EQ(fs::exists(output()), link.succeeds);
        if (link.succeeds) {
            EXPECT_TRUE(dialogs->messagesShown().empty());
        } else {
            ASSERT_EQ(dialogs->messagesShown().size(), 1u);
            // rfind() with position 0 tests for a prefix; the reason that follows differs from row
            // to row and is left open.
            EXPECT_EQ(dialogs->messagesShown()[0].rfind("The visual compare of 'C:\\work\\a\\a.c' failed: ", 0), 0u);
        }
        break;
    }
    }
    expectVictimUntouched();
}

INSTANTIATE_TEST_SUITE_P(InTheInstallationFolder, LocalLinks, ::testing::ValuesIn(planted),
                         [](const ::testing::TestParamInfo<Planted>& info) {
                             std::string name;
                             for (char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             // Test names allow no spaces or apostrophes: "a link in place of the
                             // log" becomes "alinkinplaceofthelog". Descriptions must therefore
                             // differ in their letters or digits.
                             return name;
                         });
