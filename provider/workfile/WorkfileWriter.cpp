#include "provider/workfile/WorkfileWriter.h"

#include "provider/TextException.h"

void writeBufferToFile(platform::files::OutputFile& file, std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) return;
    if (!file.write(buffer.data(), buffer.size()))
        throw TextException("File write error in ClientSocket::writeBufferToFile.");
}

WorkfileContent WorkfileContent::expanded(const KeywordExpander& expander, const ExpansionInput& input, Log& log) {
    ExpansionResult expanded = expander.expandKeywords(input);
    const std::string name(input.workfileName);
    if (expanded.failure == ExpansionResult::Failure::missingValue)
        log.logMessage(formatText("Failed to expand keywords for: '%s'; the revision is written as stored.",
                                  name.c_str()));
    if (expanded.failure == ExpansionResult::Failure::overBound)
        log.logMessage(formatText("Keywords not expanded for: '%s': the file would grow past %s bytes; the "
                                  "revision is written as stored.",
                                  name.c_str(),
                                  std::to_string(KeywordExpander::expansionBound(input.content.size())).c_str()));
    return WorkfileContent(input.content, std::move(expanded.content));
}

bool writeWorkfile(const std::string& workfileName, const WorkfileContent& content, Log& log, std::string* failure) {
    platform::files::OutputFile file(workfileName);
    return writeAndClose(file, workfileName, content, log, failure);
}

bool writeAndClose(platform::files::OutputFile& file, const std::string& workfileName, const WorkfileContent& content,
                   Log& log, std::string* failure) {
    const std::string what = formatText(content.isExpanded() ? "Error writing keyword expanded file to: '%s'"
                                                              : "Error writing file to: '%s'",
                                        workfileName.c_str());
    auto failed = [&](const std::string& line) {
        if (failure) *failure = file.failure();
        log.logMessage(line);
        return false;
    };
    if (!file.isOpen()) return failed(what);
    try {
        writeBufferToFile(file, content.bytes());
    } catch (const TextException& writeError) {
        return failed(what + ". " + writeError.text());
    }
    if (!file.close()) return failed(what);
    return true;
}

bool writeFetchedRevision(const std::string& workfileName, const WorkfileContent& content, bool protectWorkfile,
                          Log& log, std::string* failure) {
    platform::files::setReadOnly(workfileName, false);
    bool written = writeWorkfile(workfileName, content, log, failure);
    if (protectWorkfile) platform::files::setReadOnly(workfileName, true);
    return written;
}

void finishCheckIn(const std::string& workfileName, const ArchiveAttributes& attributes,
                   const WorkfileContent* rewritten, bool lockKept, Log& log) {
    if (attributes.isExpandKeywords()) {
        platform::files::setReadOnly(workfileName, false);
        if (rewritten) writeWorkfile(workfileName, *rewritten, log);
    }
    if (lockKept) return;
    if (attributes.isDeleteWork()) platform::files::removeFile(workfileName);
    else if (attributes.isProtectWorkfile()) platform::files::setReadOnly(workfileName, true);
}
