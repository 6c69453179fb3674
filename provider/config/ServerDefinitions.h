// The servers the user can log in to: one definition file per server in
// "zarnProjectProperties\" below the installation directory.
#pragma once

#include <string>
#include <vector>

class Log;

class ServerDefinitions {
public:
    // `moduleDirectory` is the installation directory, ending with a
    // backslash; `log` hears of definition lines that cannot be read.
    ServerDefinitions(std::string moduleDirectory, Log& log);

    // Names from "zarn.servername.<name>.properties" files, in the order the
    // directory search gives them; directories of such a name are not servers.
    std::vector<std::string> listServerNames() const;

    std::string definitionFileName(const std::string& serverName) const;
    // "ZARN_SERVER_IP_ADDRESS" and "ZARN_IDE_PORT" of the server's file, read
    // again on every call; empty and 0 when missing.
    std::string getServerAddress(const std::string& serverName) const;
    int getServerPort(const std::string& serverName) const;

private:
    std::string definitionsDirectory;
    Log& log;
};
