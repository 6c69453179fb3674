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
    };
    for (const Case& c : cases) EXPECT_EQ(nativePath(c.windows), c.native) << c.windows;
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
