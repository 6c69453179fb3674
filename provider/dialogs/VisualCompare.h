// What a Compare button asks of the visual compare launcher. The caller
// binds it to the file's archive and directory cache, so that a dialog
// never looks either up itself.
#pragma once

#include <functional>
#include <string>

struct CompareRevisions {
    std::string workfileName;
    std::string firstRevision;
    std::string secondRevision;  // empty: the first revision against the workfile
};

// Returns when the compare tool has ended.
using VisualCompare = std::function<void(const CompareRevisions&)>;
