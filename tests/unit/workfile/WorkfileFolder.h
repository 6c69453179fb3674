// An installation folder of its own for each test, with the log switched on
// so that the log lines can be read back.
#pragma once

#include "provider/config/Log.h"
#include "tests/unit/config/TempFolder.h"

#include <ctime>
#include <filesystem>

#include <utime.h>

class WorkfileFolder {
public:
    WorkfileFolder() {
        folder.write("zarnEnableSCCLogging.zarn", "");
        log.decideEnabled();
    }

    // Windows form of a path below the folder ("src\\a.c").
    std::string path(const std::string& relative) const { return folder.windows() + relative; }
    std::filesystem::path native(const std::string& relative) const {
        std::string name = relative;
        for (char& c : name)
            if (c == '\\') c = '/';
        return folder.path / name;
    }
    void write(const std::string& relative, const std::string& bytes) const {
        std::string name = relative;
        for (char& c : name)
            if (c == '\\') c = '/';
        folder.write(name, bytes);
    }
    std::string read(const std::string& relative) const {
        std::ifstream file(native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void setModified(const std::string& relative, std::time_t when) const {
        utimbuf times{when, when};
        ::utime(native(relative).c_str(), &times);
    }
    std::string logText() const { return folder.read("zarnEnterpriseSCCClient.log"); }
    bool logged(const std::string& line) const { return logText().find(" " + line + "\r\n") != std::string::npos; }

    TempFolder folder;
    Log log{folder.windows() + "zarnEnterpriseSCCClient.log", folder.windows() + "zarnEnableSCCLogging.zarn"};
};
