/*
 * Finds the login servers by the names of their definition files and reads address and port from
 * the file that belongs to a name. Nothing is cached, so an edited file counts from the next call,
 * and its unreadable lines are logged on every read.
 */
#include "provider/config/ServerDefinitions.h"

#include "platform/files.h"
#include "provider/config/PropertyFile.h"

namespace {
constexpr std::string_view prefix = "zarn.servername.";
constexpr std::string_view suffix = ".properties";
}  // namespace

ServerDefinitions::ServerDefinitions(std::string moduleDirectory, Log& log)
    : definitionsDirectory(std::move(moduleDirectory) + "zarnProjectProperties\\"), log(log) {}

std::vector<std::string> ServerDefinitions::listServerNames() const {
    std::vector<std::string> names;
    for (const std::string& file : platform::files::findFiles(definitionsDirectory + "zarn.servername.*.properties")) {
        // The system's wildcard search may also match on a short name; only
        // names that hold both fixed parts carry a server name.
        if (file.size() < prefix.size() + suffix.size()) continue;
        // A file that vanished since the search has no status and is skipped like a directory.
        auto status = platform::files::status(definitionsDirectory + file);
        if (!status || status->isDirectory) continue;
        // "zarn.servername.main.properties" has 31 characters; less 16 and 11, that leaves the 4
        // of "main". The length check above keeps this unsigned subtraction from wrapping.
        names.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
    return names;
}

std::string ServerDefinitions::definitionFileName(const std::string& serverName) const {
    return definitionsDirectory + std::string(prefix) + serverName + std::string(suffix);
}

std::string ServerDefinitions::getServerAddress(const std::string& serverName) const {
    return PropertyFile(definitionFileName(serverName), log).getProperty("ZARN_SERVER_IP_ADDRESS");
}

int ServerDefinitions::getServerPort(const std::string& serverName) const {
    return parseDecimalInteger(PropertyFile(definitionFileName(serverName), log).getProperty("ZARN_IDE_PORT"));
}
