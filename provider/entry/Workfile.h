// A file of the IDE's list, with the directory cache and the archive record
// it maps to: none when no project location covers its folder, no record
// when the folder is covered but the file has no archive.
#pragma once

#include "provider/cache/ArchiveRecord.h"

#include <string>

class DirectoryManagerProxy;

struct Workfile {
    std::string name;       // as the IDE passed it
    std::string shortName;  // after its last backslash
    DirectoryManagerProxy* cache = nullptr;
    ArchiveRecordPtr record;
};
