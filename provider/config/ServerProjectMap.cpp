#include "provider/config/ServerProjectMap.h"

void ServerProjectMap::addProject(const std::string& projectName, Properties properties) {
    projects[projectName] = std::move(properties);
}

bool ServerProjectMap::isKnownProject(const std::string& projectName) const { return projects.count(projectName) != 0; }
