// The option records the provider hands the IDE (SccGetCommandOptions) and
// the IDE hands back to a get, check-out or check-in. They live as long as
// the provider, so a choice made for one call shapes the next ones.
#pragma once

#include <string>

// Get and check-out: by revision or by label.
class RevisionOptions {
public:
    virtual ~RevisionOptions() = default;

    std::string revisionString;  // the revision last chosen
    std::string labelString;     // the label last chosen
    bool ByLabelFlag = false;
    bool ByRevisionFlag = false;
    bool useForAllFiles = false;  // the label chosen applies to the following files without asking
};

// Check-in: a label applied with it.
class CheckInOptions {
public:
    virtual ~CheckInOptions() = default;

    std::string labelString;
    bool ApplyLabelFlag = false;
    bool useForAllFiles = false;
};
