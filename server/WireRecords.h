// The store's records in the form the clients read them.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "server/Model.h"

#include <string>

namespace server {

// "1.n" of trunk revision n.
std::string revisionString(int revision);

SkinnyLogfileInfo skinnyLogfileInfo(const ArchiveSummary& summary);
// Revision headers newest first; the authors are named by position in the
// header's modifier list.
LogfileInfo logfileInfo(const ArchiveInfo& info);
RevisionHeader revisionHeader(const Revision& revision);

}  // namespace server
