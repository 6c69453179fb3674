// The projects the server listed after login, each with its property table.
// Filled on the receive thread, after a reconnection too, while IDE threads
// may be reading it: every operation takes the map's own lock.
#pragma once

#include "platform/sync.h"

#include <map>
#include <string>
#include <vector>

class ServerProjectMap {
public:
    using Properties = std::map<std::string, std::string>;

    // Replaces an earlier project of the same name.
    void addProject(const std::string& projectName, Properties properties);
    // Exact, case-sensitive.
    bool isKnownProject(const std::string& projectName) const;
    // Every project's name, sorted.
    std::vector<std::string> projectNames() const;

private:
    mutable platform::CriticalSection lock;
    std::map<std::string, Properties> projects;
};
