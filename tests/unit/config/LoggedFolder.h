// A fresh folder with a log that is on and records every line there.
#pragma once

#include "provider/config/Log.h"
#include "tests/unit/config/TempFolder.h"

#include <string>
#include <vector>

struct LoggedFolder {
    LoggedFolder() : log(folder.windows() + "zarn.log", folder.windows() + "switch") {
        folder.write("switch", "");
        log.decideEnabled();
    }
    // The texts of the log lines, without their time stamps ("Fri, Dec 18, 2026 1:38:23 ").
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string log = folder.read("zarn.log");
        for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::size_t text = start;
            for (int blank = 0; blank < 5; ++blank) text = log.find(' ', text) + 1;
            lines.push_back(log.substr(text, end - text));
        }
        return lines;
    }

    TempFolder folder;
    Log log;
};
