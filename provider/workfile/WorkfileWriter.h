// Writing what the server sent into workfiles, and the read-only attribute
// rules around it. The response handlers call these on the receive thread.
#pragma once

#include "platform/files.h"
#include "provider/cache/ArchiveAttributes.h"
#include "provider/config/Log.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "provider/workfile/KeywordExpander.h"

#include <cryptopp/sha.h>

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

// A revision of an archive that keeps no keywords, written into a file of
// its own beside the workfile as it arrives and hashed as it goes, then put
// in place of the workfile in one rename: a transfer that breaks off leaves
// the workfile as it was. The file is removed unless it was put in place.
class StreamedRevision {
public:
    // Nothing is open when the file cannot be created.
    explicit StreamedRevision(const std::string& workfileName);
    ~StreamedRevision();
    StreamedRevision(const StreamedRevision&) = delete;
    StreamedRevision& operator=(const StreamedRevision&) = delete;

    bool isOpen() const { return file.isOpen(); }
    // A failed write is kept for place(): the rest still has to be received.
    void append(const std::uint8_t* data, std::size_t length);
    // Puts the file in place of the workfile as writeFetchedRevision writes
    // it, failures logged and answered alike.
    bool place(bool protectWorkfile, Log& log, std::string* failure = nullptr);
    // Of everything appended.
    const Sha1Digest& digest() const { return finalDigest; }

private:
    std::string workfileName;
    std::string temporaryName;
    platform::files::OutputFile file;
    CryptoPP::SHA1 hash;
    Sha1Digest finalDigest{};
    std::optional<std::string> writeError;
    bool placed = false;
};

// The workfile after a check-in the server confirmed. For an archive that
// keeps keywords it is made writable and, when `rewritten` is given (the
// content sent, expanded for the new revision), rewritten. Then DELETEWORK
// deletes it and PROTECTWORKFILE makes it read-only, unless the user kept
// the lock: he is still editing it.
void finishCheckIn(const std::string& workfileName, const ArchiveAttributes& attributes,
                   const WorkfileContent* rewritten, bool lockKept, Log& log);
