// Works a dialog that the provider shows during the next call, from a second
// thread, as a user would. Its report is printed once that call returned:
//
//   dialog "Caption"
//     items 1001 = "alpha", "beta"
//     enabled 1 = 0
#pragma once

#include "platform/sync.h"

#include <string>
#include <vector>

class DialogDriver {
public:
    // Each action its words: set ID [TEXT] (no text: empty), text ID,
    // enabled ID, items ID, selected ID, click ID, capture FILE.bmp, wait MS.
    DialogDriver(std::string caption, std::vector<std::vector<std::string>> actions);
    ~DialogDriver();

    // True when every action is well formed.
    bool valid() const;
    void start();
    // Waits for the driver and gives its report.
    std::string finish();

private:
    void run();

    std::string caption_;
    std::vector<std::vector<std::string>> actions_;
    std::string report_;
    platform::Thread thread_;
};
