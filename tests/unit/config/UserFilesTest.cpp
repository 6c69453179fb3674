/*
 * Checks the names of the files kept for each user and the user name proposed at login. The file
 * names are built from the installation directory and the login name alone, so nothing is written
 * to disk.
 */
#include "provider/config/UserFiles.h"

#include "platform/environment.h"
#include "provider/TextException.h"
#include "tests/unit/config/TempFolder.h"

TEST(UserFiles, AreNamedAfterTheUserBelowTheInstallationDirectory) {
    const std::string directory = "Z:\\opt\\zarn\\";
    EXPECT_EQ(userPreferencesFileName(directory, "Joe Smith"), "Z:\\opt\\zarn\\zarnUserData\\zarn.username.Joe Smith.properties");
    EXPECT_EQ(userLocationsFileName(directory, "joe"), "Z:\\opt\\zarn\\zarnUserData\\zarn.userlocations.joe.properties");
    EXPECT_EQ(digestStoreFileName(directory, "joe"), "Z:\\opt\\zarn\\zarnUserData\\currentWorkfileDigestStore.joe.dat");
}

TEST(UserFiles, CannotBeNamedBeforeLogin) {
    // The three functions share one signature, so the loop can call each through a pointer.
    for (auto name : {userPreferencesFileName, userLocationsFileName, digestStoreFileName}) {
        try {
            name("Z:\\opt\\zarn\\", "");
            ADD_FAILURE() << "no exception";
        } catch (const TextException& e) {
            EXPECT_EQ(e.text(), "Unknown user name!");
        }
    }
}

TEST(DefaultLoginUserName, IsZarnIdWhenDefinedEvenIfEmptyOtherwiseTheLogonName) {
    {
        // Each variable lives in its own block, so the old value is back before the next case
        // starts.
        ScopedVariable id("ZARN_ID", "builder");
        EXPECT_EQ(defaultLoginUserName(), "builder");
    }
    {
        ScopedVariable id("ZARN_ID", "");
        // Without a logon name, an empty result could come from either source and the next check
        // would prove nothing.
        ASSERT_FALSE(platform::environment::logonUserName().empty());
        EXPECT_EQ(defaultLoginUserName(), "");
    }
    ScopedVariable id("ZARN_ID", nullptr);
    EXPECT_EQ(defaultLoginUserName(), platform::environment::logonUserName());
}
