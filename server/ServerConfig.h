// The server's settings, read from a properties file in the store folder
// ("server.properties"): those for new archives (clients never send
// attributes, so these decide how every new file is treated), and the
// PostgreSQL database that holds the store, when one does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace server {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ServerConfig {
public:
    // The settings of defaultText().
    ServerConfig();
    // The defaults, with the settings a file names replacing theirs. A missing
    // file gives the defaults; a malformed one throws ConfigError.
    static ServerConfig load(const std::filesystem::path& file);
    static ServerConfig parse(std::string_view text, const std::string& origin);
    // The file `init` writes: every setting with its default and what it means.
    static std::string_view defaultText();
    // The settings that name a PostgreSQL database, for the end of the file.
    static std::string postgresText(const std::string& connection);

    // Empty for a store in the folder's own database file.
    const std::string& postgresDatabase() const { return postgresDatabase_; }
    // The most connections to that database a server holds at once.
    int postgresConnections() const { return postgresConnections_; }

    // A file is binary when its extension is listed or its content holds a NUL byte.
    std::uint32_t attributesFor(std::string_view shortWorkfileName, std::string_view content) const;
    std::string commentPrefixFor(std::string_view shortWorkfileName) const;

private:
    void apply(std::string_view text, const std::string& origin);

    std::uint32_t textAttributes_ = 0;
    std::uint32_t binaryAttributes_ = 0;
    std::set<std::string> binaryExtensions_;
    std::string commentPrefix_;
    std::map<std::string, std::string> commentPrefixes_;  // by extension
    std::string postgresDatabase_;
    int postgresConnections_ = 16;
};

}  // namespace server
