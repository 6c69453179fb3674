// The check-in options record: SccGetCommandOptions hands it to the IDE,
// which passes it back to SccCheckin as pvOptions. It outlives the calls, so
// a label given for one file can serve the files that follow.
#pragma once

#include <string>

struct CheckInOptions {
    virtual ~CheckInOptions() = default;

    std::string labelString;      // the label last given in the apply-label dialog
    bool ApplyLabelFlag = false;  // apply a label with the check-in
    bool useForAllFiles = false;  // the label given applies to the following files without asking
};
