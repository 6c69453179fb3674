// The store's records in the form the clients read them.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "protocol/Responses.h"
#include "server/Model.h"

#include <string>

namespace server {

SkinnyLogfileInfo skinnyLogfileInfo(const ArchiveSummary& summary);
// Revision headers newest first; the authors are named by position in the
// header's modifier list.
LogfileInfo logfileInfo(const ArchiveInfo& info);
RevisionHeader revisionHeader(const Revision& revision);

// The bytes of the answer with `content` as its content (the answer's own
// is left empty): the bytes before it, the content itself and the bytes
// after it, so that a content is sent from where it is (held, or read from
// the store while it is sent), not copied into the message.
std::vector<MessagePart> encodeGetRevision(ServerResponseGetRevision& answer, MessagePart content);

}  // namespace server
