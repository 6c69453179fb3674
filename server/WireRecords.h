// The store's records in the form the clients read them.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "protocol/Responses.h"
#include "server/Model.h"

#include <span>
#include <string>
#include <vector>

namespace server {

SkinnyLogfileInfo skinnyLogfileInfo(const ArchiveSummary& summary);
// Revision headers newest first; the authors are named by position in the
// header's modifier list.
LogfileInfo logfileInfo(const ArchiveInfo& info);
// The same without the revision headers, for encodeWithHistory.
LogfileInfo logfileHeaderInfo(const ArchiveInfo& info);
RevisionHeader revisionHeader(const Revision& revision);
// The wire form of a history's headers, newest first: those of `newer`
// (given oldest first), then `older`, those of the revisions before them.
SharedBytes encodedRevisionHeaders(std::span<const Revision> newer, const SharedBytes& older);

// The bytes of an answer whose logfileInfo is logfileHeaderInfo(info): its
// revision headers are the history's encoded ones, sent from where they are
// (encoded now when the history keeps none).
// For the answers of a get of the archive's information, an add and a
// check-in.
template <class Answer>
std::vector<MessagePart> encodeWithHistory(Answer& answer, const ArchiveInfo& info);

// The bytes of the answer with `content` as its content (the answer's own
// is left empty): the bytes before it, the content itself and the bytes
// after it, so that a content is sent from where it is (held, or read from
// the store while it is sent), not copied into the message.
std::vector<MessagePart> encodeGetRevision(ServerResponseGetRevision& answer, MessagePart content);

}  // namespace server
