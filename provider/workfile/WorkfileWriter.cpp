/*
 * Writes revisions to disk in two ways. Content held in memory goes through writeAndClose, which
 * turns each failure into a log line, a reason for the caller and false. Content arriving in
 * pieces goes through StreamedRevision: append() for each piece, then place() once, which renames
 * the finished file over the workfile. Both ways share the handling of the read-only attribute,
 * and finishCheckIn applies the archive's rules after a check-in.
 */
#include "provider/workfile/WorkfileWriter.h"

#include "provider/TextException.h"
#include "provider/config/FileGeneration.h"

void writeBufferToFile(platform::files::OutputFile& file, std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) return;
    if (!file.write(buffer.data(), buffer.size()))
        throw TextException("File write error in ClientSocket::writeBufferToFile.");
}

WorkfileContent WorkfileContent::expanded(const KeywordExpander& expander, const ExpansionInput& input, Log& log) {
    ExpansionResult expanded = expander.expandKeywords(input);
    // A copy, because a string_view need not end in a null byte and the log lines below need a C
    // string.
    const std::string name(input.workfileName);
    if (expanded.failure == ExpansionResult::Failure::missingValue)
        log.logMessage(formatText("Failed to expand keywords for: '%s'; the revision is written as stored.",
                                  name.c_str()));
    if (expanded.failure == ExpansionResult::Failure::overBound)
        log.logMessage(formatText("Keywords not expanded for: '%s': the file would grow past %s bytes; the "
                                  "revision is written as stored.",
                                  name.c_str(),
                                  std::to_string(KeywordExpander::expansionBound(input.content.size())).c_str()));
    // On failure the optional is empty and bytes() falls back to the stored span. That span is
    // only a view, so the input's buffer must outlive the result.
    return WorkfileContent(input.content, std::move(expanded.content));
}

bool writeWorkfile(const std::string& workfileName, const WorkfileContent& content, Log& log, std::string* failure) {
    platform::files::OutputFile file(workfileName);
    return writeAndClose(file, workfileName, content, log, failure);
}

namespace {

std::string writeErrorLine(const std::string& workfileName, bool expanded) {
    return formatText(expanded ? "Error writing keyword expanded file to: '%s'" : "Error writing file to: '%s'",
                      workfileName.c_str());
}

// Logs the line and hands the reason to the caller: false.
bool writeFailed(const std::string& line, const std::string& reason, Log& log, std::string* failure) {
    if (failure) *failure = reason;
    log.logMessage(line);
    return false;
}

// The read-only rules around a fetched revision's write.
template <class Write>
bool writeUnprotected(const std::string& workfileName, bool protectWorkfile, Write write) {
    // Windows refuses to open a read-only file for writing or to rename over one, so the attribute
    // goes first. The write is passed as a callable so that its open happens after this line.
    platform::files::setReadOnly(workfileName, false);
    bool written = write();
    if (protectWorkfile) platform::files::setReadOnly(workfileName, true);
    return written;
}

}  // namespace

bool writeAndClose(platform::files::OutputFile& file, const std::string& workfileName, const WorkfileContent& content,
                   Log& log, std::string* failure) {
    const std::string what = writeErrorLine(workfileName, content.isExpanded());
    if (!file.isOpen()) return writeFailed(what, file.failure(), log, failure);
    try {
        writeBufferToFile(file, content.bytes());
    } catch (const TextException& writeError) {
        return writeFailed(what + ". " + writeError.text(), file.failure(), log, failure);
    }
    // A close that fails counts as a failed write, even though the whole buffer was accepted
    // before.
    if (!file.close()) return writeFailed(what, file.failure(), log, failure);
    return true;
}

bool writeFetchedRevision(const std::string& workfileName, const WorkfileContent& content, bool protectWorkfile,
                          Log& log, std::string* failure) {
    return writeUnprotected(workfileName, protectWorkfile,
                            [&] { return writeWorkfile(workfileName, content, log, failure); });
}

// The file is opened from temporaryName, which works because that member is declared, and so
// initialised, before it.
StreamedRevision::StreamedRevision(const std::string& workfileName)
    : workfileName(workfileName), temporaryName(generationName(workfileName)), file(temporaryName) {}

StreamedRevision::~StreamedRevision() {
    // Without a successful rename the temporary file is still there. It is closed first, since
    // Windows may refuse to delete an open file.
    if (placed) return;
    file.close();
    platform::files::removeFile(temporaryName);
}

void StreamedRevision::append(const std::uint8_t* data, std::size_t length) {
    // Hashed before the error check, so the digest covers all bytes received even after the disk
    // has refused some.
    hash.Update(data, length);
    if (writeError) return;
    try {
        writeBufferToFile(file, {data, length});
    } catch (const TextException& failure) {
        writeError = failure.text();
    }
}

bool StreamedRevision::place(bool protectWorkfile, Log& log, std::string* failure) {
    // Done before any early return, so digest() is filled in even when placing fails. Final also
    // restarts the hash, so a second call would replace the digest with that of no data.
    hash.Final(finalDigest.data());
    const std::string what = writeErrorLine(workfileName, false);
    if (writeError) return writeFailed(what + ". " + *writeError, file.failure(), log, failure);
    // The file has to be closed before the rename below can move it.
    if (!file.close()) return writeFailed(what, file.failure(), log, failure);
    return writeUnprotected(workfileName, protectWorkfile, [&] {
        std::string reason;
        // Set only by a rename that succeeded; otherwise the destructor deletes the temporary
        // file.
        placed = platform::files::replaceByRename(temporaryName, workfileName, &reason);
        return placed || writeFailed(what, reason, log, failure);
    });
}

void finishCheckIn(const std::string& workfileName, const ArchiveAttributes& attributes,
                   const WorkfileContent* rewritten, bool lockKept, Log& log) {
    if (attributes.isExpandKeywords()) {
        platform::files::setReadOnly(workfileName, false);
        if (rewritten) writeWorkfile(workfileName, *rewritten, log);
    }
    // Checked after the rewrite, so a user who keeps the lock still gets the new revision's
    // keyword values, in a writable file.
    if (lockKept) return;
    // Deletion wins when the archive asks for both.
    if (attributes.isDeleteWork()) platform::files::removeFile(workfileName);
    else if (attributes.isProtectWorkfile()) platform::files::setReadOnly(workfileName, true);
}
