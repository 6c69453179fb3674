#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform::files;

TEST(WindowsPaths, MapOntoTheNativeFileSystemLikeWine) {
    setenv("ZARN_DRIVE_C", "/srv/c/", 1);
    unsetenv("ZARN_DRIVE_D");
    setenv("ZARN_UNC_ROOT", "/srv/unc/", 1);
    struct Case {
        const char* windows;
        std::optional<std::string> native;
    } cases[] = {
        {"Z:\\tmp\\a.c", "/tmp/a.c"},
        {"z:\\tmp\\Sub Dir\\", "/tmp/Sub Dir/"},
        {"Z:", "/"},
        {"C:\\work\\main.cpp", "/srv/c/work/main.cpp"},
        {"D:\\work\\main.cpp", std::nullopt},
        {"zarnUserData\\x.dat", "zarnUserData/x.dat"},
        {"\\\\host\\share\\src\\a.c", "/srv/unc/host/share/src/a.c"},
        {"\\\\host\\share", "/srv/unc/host/share"},
        {"\\\\host\\", std::nullopt},  // a server alone is no folder
    };
    for (const Case& c : cases) EXPECT_EQ(nativePath(c.windows), c.native) << c.windows;
    unsetenv("ZARN_UNC_ROOT");
    EXPECT_EQ(nativePath("\\\\host\\share\\a.c"), std::nullopt);
    EXPECT_EQ(windowsPath("/tmp/x/lib.so"), "Z:\\tmp\\x\\lib.so");
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        native = fs::temp_directory_path() / ("zarn-files-" + std::to_string(::getpid()));
        fs::remove_all(native);
        fs::create_directories(native);
        folder = windowsPath(native.string()) + "\\";
    }
    void TearDown() override { fs::remove_all(native); }

    fs::path native;
    std::string folder;
};

TEST_F(TempFolder, StatusAppendAndReadOnly) {
    EXPECT_FALSE(status(folder + "a.txt"));
    ASSERT_TRUE(appendFile(folder + "a.txt", "abc"));
    ASSERT_TRUE(appendFile(folder + "a.txt", "de"));
    auto info = status(folder + "a.txt");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 5);
    EXPECT_FALSE(info->isDirectory);
    EXPECT_NEAR(static_cast<double>(info->modified), static_cast<double>(std::time(nullptr)), 5.0);

    EXPECT_EQ(isReadOnly(folder + "a.txt"), false);
    ASSERT_TRUE(setReadOnly(folder + "a.txt", true));
    EXPECT_EQ(isReadOnly(folder + "a.txt"), true);
    ASSERT_TRUE(setReadOnly(folder + "a.txt", false));
    EXPECT_EQ(isReadOnly(folder + "a.txt"), false);
    EXPECT_EQ(isReadOnly(folder + "missing"), std::nullopt);
    EXPECT_FALSE(setReadOnly(folder + "missing", true));
}

TEST_F(TempFolder, DirectoriesRenameRemoveAndSearch) {
    EXPECT_TRUE(createDirectory(folder + "sub"));
    EXPECT_TRUE(createDirectory(folder + "sub"));  // already there
    EXPECT_TRUE(status(folder + "sub")->isDirectory);
    ASSERT_TRUE(appendFile(folder + "sub\\One.DAT", "1"));
    ASSERT_TRUE(appendFile(folder + "sub\\two.dat", "2"));
    ASSERT_TRUE(appendFile(folder + "sub\\three.txt", "3"));

    auto names = findFiles(folder + "sub\\*.dat");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One.DAT", "two.dat"}));
    EXPECT_EQ(findFiles(folder + "sub\\t?o.*"), std::vector<std::string>{"two.dat"});

    EXPECT_TRUE(renameFile(folder + "sub\\two.dat", folder + "sub\\2.dat"));
    EXPECT_FALSE(status(folder + "sub\\two.dat"));
    EXPECT_TRUE(removeFile(folder + "sub\\2.dat"));
    EXPECT_FALSE(removeFile(folder + "sub\\2.dat"));
}

TEST_F(TempFolder, OutputFilesAreEmptiedAndInputFilesReadInBlocks) {
    {
        OutputFile file(folder + "w.bin");
        ASSERT_TRUE(file.isOpen());
        EXPECT_TRUE(file.write("abcdef", 6));
        EXPECT_TRUE(file.close());
        EXPECT_FALSE(file.close());
    }
    {
        OutputFile again(folder + "w.bin");  // opening empties it
        EXPECT_TRUE(again.write("xy", 2));
    }
    InputFile input(folder + "w.bin");
    ASSERT_TRUE(input.isOpen());
    char buffer[8] = {};
    EXPECT_EQ(input.read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "xy");
    EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);

    EXPECT_FALSE(InputFile(folder + "missing").isOpen());
    EXPECT_FALSE(OutputFile(folder + "no\\such\\folder.bin").isOpen());
}

// A share is where a network path begins: its folders can be made, the
// share itself (or its server) cannot.
TEST_F(TempFolder, NetworkSharesAreNeverCreated) {
    setenv("ZARN_UNC_ROOT", native.c_str(), 1);
    EXPECT_FALSE(createDirectory("\\\\host"));
    EXPECT_FALSE(createDirectory("\\\\host\\share"));
    EXPECT_FALSE(fs::exists(native / "host"));
    fs::create_directories(native / "host" / "share");
    EXPECT_TRUE(createDirectory("\\\\host\\share"));  // it exists
    EXPECT_TRUE(createDirectory("\\\\host\\share\\src"));
    EXPECT_TRUE(fs::is_directory(native / "host" / "share" / "src"));
    unsetenv("ZARN_UNC_ROOT");
}
