/*
 * Builds the paths of the four per-user files and picks the login name to offer. The path
 * functions differ only in prefix and suffix and share one helper, which refuses an empty user
 * before any path is built.
 */
#include "provider/config/UserFiles.h"

#include "platform/environment.h"
#include "provider/TextException.h"

namespace {

std::string userDataFileName(const std::string& moduleDirectory, const char* prefix, const std::string& user,
                             const char* suffix) {
    if (user.empty()) throw TextException("Unknown user name!");
    // Nothing is inserted after the directory, so it must end in a backslash: "C:\app\" and user
    // "ann" give "C:\app\zarnUserData\zarn.username.ann.properties" for the preferences.
    return moduleDirectory + "zarnUserData\\" + prefix + user + suffix;
}

}  // namespace

std::string defaultLoginUserName() {
    if (auto id = platform::environment::variable("ZARN_ID")) return *id;
    return platform::environment::logonUserName();
}

std::string userPreferencesFileName(const std::string& moduleDirectory, const std::string& user) {
    return userDataFileName(moduleDirectory, "zarn.username.", user, ".properties");
}

std::string userLocationsFileName(const std::string& moduleDirectory, const std::string& user) {
    return userDataFileName(moduleDirectory, "zarn.userlocations.", user, ".properties");
}

std::string digestStoreFileName(const std::string& moduleDirectory, const std::string& user) {
    return userDataFileName(moduleDirectory, "currentWorkfileDigestStore.", user, ".dat");
}

std::string workfileOriginsFileName(const std::string& moduleDirectory, const std::string& user) {
    return userDataFileName(moduleDirectory, "workfileOrigins.", user, ".dat");
}
