// The labels of every archive whose full information this client has read
// since it started: filled by the receive thread while it reads a response,
// read by a label dialog on an IDE thread, hence the lock.
#pragma once

#include "platform/sync.h"
#include "protocol/ByteReader.h"

#include <set>
#include <string>
#include <vector>

class LabelTable final : public LabelSink {
public:
    // A text already there is kept once.
    void addLabel(const std::string& labelString) override;
    // Empties the array, then appends every label.
    void getLabels(std::vector<std::string>& labels) const;

private:
    mutable platform::CriticalSection lock;
    std::set<std::string> labelStrings;
};
