// Writing what the server sent into workfiles, and the read-only attribute
// rules around it. The response handlers call these on the receive thread.
#pragma once

#include "platform/files.h"
#include "provider/cache/ArchiveAttributes.h"
#include "provider/config/Log.h"
#include "provider/workfile/KeywordExpander.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Writes the whole buffer in one block; an empty buffer writes nothing.
// Throws TextException "File write error in ClientSocket::writeBufferToFile."
// when the write does not complete. Neither opens nor closes the file.
void writeBufferToFile(platform::files::OutputFile& file, std::span<const std::uint8_t> buffer);

// What a workfile receives for a revision.
class WorkfileContent {
public:
    // The content as stored, unchanged.
    static WorkfileContent asStored(std::span<const std::uint8_t> stored) { return WorkfileContent(stored, {}); }
    // The input's content expanded for its revision. When expansion fails,
    // or would grow the content past its bound, the content as stored is
    // written instead (a log line tells why): a failure never empties the
    // workfile.
    static WorkfileContent expanded(const KeywordExpander& expander, const ExpansionInput& input, Log& log);

    std::span<const std::uint8_t> bytes() const {
        return expandedBytes ? std::span<const std::uint8_t>(*expandedBytes) : stored;
    }
    bool isExpanded() const { return expandedBytes.has_value(); }

private:
    WorkfileContent(std::span<const std::uint8_t> stored, std::optional<std::vector<std::uint8_t>> expanded)
        : stored(stored), expandedBytes(std::move(expanded)) {}

    std::span<const std::uint8_t> stored;
    std::optional<std::vector<std::uint8_t>> expandedBytes;
};

// Creates or empties the workfile and writes the content. A failure is
// logged ("Error writing file to: '%s'", or "Error writing keyword expanded
// file to: '%s'", followed by ". " and the reason when the write itself
// failed) and answered with false; the file may then be missing, empty or
// partly written. `failure`, when given, receives the system's reason.
bool writeWorkfile(const std::string& workfileName, const WorkfileContent& content, Log& log,
                   std::string* failure = nullptr);
// The same through a file opened otherwise, which it closes.
bool writeAndClose(platform::files::OutputFile& file, const std::string& workfileName, const WorkfileContent& content,
                   Log& log, std::string* failure = nullptr);

// A fetched revision (a get, a check-out, the undo of one, a compare's
// temporary file): the workfile is made writable, written, and made
// read-only again when the archive protects its workfiles, whether or not
// the write succeeded (which it answers). Its folder must exist
// (createWorkfileDirectory).
bool writeFetchedRevision(const std::string& workfileName, const WorkfileContent& content, bool protectWorkfile,
                          Log& log, std::string* failure = nullptr);

// The workfile after a check-in the server confirmed. For an archive that
// keeps keywords it is made writable and, when `rewritten` is given (the
// content sent, expanded for the new revision), rewritten. Then DELETEWORK
// deletes it and PROTECTWORKFILE makes it read-only, unless the user kept
// the lock: he is still editing it.
void finishCheckIn(const std::string& workfileName, const ArchiveAttributes& attributes,
                   const WorkfileContent* rewritten, bool lockKept, Log& log);
