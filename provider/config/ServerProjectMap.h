// The projects the server listed after login, each with its property table.
// Filled on the receive thread; read by the IDE thread only after the wait
// for the project list has returned.
#pragma once

#include <map>
#include <string>

class ServerProjectMap {
public:
    using Properties = std::map<std::string, std::string>;

    // Replaces an earlier project of the same name.
    void addProject(const std::string& projectName, Properties properties);
    // Exact, case-sensitive.
    bool isKnownProject(const std::string& projectName) const;

private:
    std::map<std::string, Properties> projects;
};
