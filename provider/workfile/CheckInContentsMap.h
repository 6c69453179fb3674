// The contracted content of each file whose check-in awaits its answer, so
// that the answer can expand the workfile for the new revision. Put on an IDE
// thread, taken on the receive thread.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CheckInContentsMap {
public:
    // Replaces an earlier content under the same key.
    void put(const std::string& projectName, const std::string& appendedPath, const std::string& shortWorkfileName,
             std::vector<std::uint8_t> content);
    // Removes the entry and hands its content over; nothing when there is none.
    std::optional<std::vector<std::uint8_t>> take(const std::string& projectName, const std::string& appendedPath,
                                                  const std::string& shortWorkfileName);

private:
    // Project, "::", appended path, "::", short name, letter case folded. The
    // appended path is written with "/" as the server writes it in its
    // answers, whichever separator the caller gives.
    static std::string key(const std::string& projectName, const std::string& appendedPath,
                           const std::string& shortWorkfileName);

    platform::CriticalSection lock;
    std::unordered_map<std::string, std::vector<std::uint8_t>> contents;
};
