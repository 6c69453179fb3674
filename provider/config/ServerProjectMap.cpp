#include "provider/config/ServerProjectMap.h"

void ServerProjectMap::addProject(const std::string& projectName, Properties properties) {
    platform::Lock guard(lock);
    projects[projectName] = std::move(properties);
}

bool ServerProjectMap::isKnownProject(const std::string& projectName) const {
    platform::Lock guard(lock);
    return projects.count(projectName) != 0;
}
