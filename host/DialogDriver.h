// Works a dialog that the provider shows during the next call, from a second
// thread, as a user would. Its report is printed once that call returned:
//
//   dialog "Caption"
//     items 1001 = "alpha", "beta"
//     enabled 1 = 0
//     layout
//       dialog #32770 "Caption" style=0x94c800c4 exstyle=0x00010101 rect=0,0,249,123 font="MS Shell Dlg",8
//       control 1 Button "OK" style=0x58010001 exstyle=0x00000004 rect=7,102,50,14
//     focus = 1001
//
// Rectangles are in dialog units, read back through the dialog's own
// mapping (MapDialogRect); a control's relative to the dialog's client area.
#pragma once

#include "platform/sync.h"

#include <atomic>

#include <string>
#include <vector>

class DialogDriver {
public:
    // Each action its words: set ID [TEXT] (no text: empty), text ID,
    // enabled ID, checked ID, items ID, selected ID, select ID POSITION, click ID,
    // capture FILE.bmp, wait MS,
    // layout (the dialog and every control), focus (the focused control's id).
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
    std::atomic<bool> callEnded_{false};
    platform::Thread thread_;
};
