/*
 * Holds one buffer of bytes per file between put and take, in a hash map under a single lock. Both
 * methods build the same normalised key, so the two callers may differ in letter case and path
 * separator. Taking also removes, so a second take finds nothing.
 */
#include "provider/workfile/CheckInContentsMap.h"

#include "platform/text.h"

#include <algorithm>

std::string CheckInContentsMap::key(const std::string& projectName, const std::string& appendedPath,
                                    const std::string& shortWorkfileName) {
    // Project "Demo", path "Src\Ui" and name "Main.cpp" give "demo::src/ui::main.cpp".
    std::string path = appendedPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return platform::text::lowerCase(projectName + "::" + path + "::" + shortWorkfileName);
}

void CheckInContentsMap::put(const std::string& projectName, const std::string& appendedPath,
                             const std::string& shortWorkfileName, std::vector<std::uint8_t> content) {
    // Built before the lock is taken, which keeps the locked part short.
    std::string name = key(projectName, appendedPath, shortWorkfileName);
    platform::Lock guard(lock);
    contents.insert_or_assign(std::move(name), std::move(content));
}

std::optional<std::vector<std::uint8_t>> CheckInContentsMap::take(const std::string& projectName,
                                                                  const std::string& appendedPath,
                                                                  const std::string& shortWorkfileName) {
    std::string name = key(projectName, appendedPath, shortWorkfileName);
    platform::Lock guard(lock);
    auto found = contents.find(name);
    if (found == contents.end()) return std::nullopt;
    // Moved out before the erase, which destroys the stored vector.
    std::vector<std::uint8_t> content = std::move(found->second);
    contents.erase(found);
    return content;
}
