/*
 * Keeps each project's property table under its name; the names are handed out as copies, so a
 * caller can walk them without the lock while projects are being added.
 */
#include "provider/config/ServerProjectMap.h"

void ServerProjectMap::addProject(const std::string& projectName, Properties properties) {
    platform::Lock guard(lock);
    projects[projectName] = std::move(properties);
}

bool ServerProjectMap::isKnownProject(const std::string& projectName) const {
    platform::Lock guard(lock);
    return projects.count(projectName) != 0;
}

std::vector<std::string> ServerProjectMap::projectNames() const {
    platform::Lock guard(lock);
    std::vector<std::string> names;
    names.reserve(projects.size());
    for (const auto& [name, properties] : projects) names.push_back(name);
    return names;
}
