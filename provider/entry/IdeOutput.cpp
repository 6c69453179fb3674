/*
 * Sends the IDE's text callback its messages and drives the progress display of a call over
 * several files. Each text goes through IdeOutput::send; FileProgress brackets the call with a
 * start and a stop message from its constructor and destructor, so early returns close it too.
 */
#include "provider/entry/IdeOutput.h"

#include "platform/text.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderContext.h"

namespace {

// A count as a person reads it: 1,000.
std::string withThousands(LONG count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 12345 gets one at i = 2,
        // giving 12,345.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

IdeOutput::IdeOutput(void* pvContext)
    : textOut(pvContext ? static_cast<ProviderContext*>(pvContext)->textOut : nullptr) {}

SCCRTN IdeOutput::fileFailed(std::string_view fileName, std::string_view reason, SCCRTN code) const {
    error(std::string(fileName) + ": " + std::string(reason));
    return code;
}

long IdeOutput::send(DWORD type, std::string_view text) const {
    if (!textOut) return SCC_MSG_RTN_OK;
    return textOut(platform::text::escapeControls(text).c_str(), type);
}

FileProgress::FileProgress(const IdeOutput& output, const char* verb, LONG nFiles)
    : output(output), verb(verb), nFiles(nFiles), offered(nFiles > 1 && output.listening()) {
    if (offered) output.send(SCC_MSG_STARTCANCEL, "");
}

FileProgress::~FileProgress() {
    if (offered) output.send(SCC_MSG_STOPCANCEL, "");
}

bool FileProgress::goOn() {
    // A cancel sticks: once it is seen, the IDE is not asked again and every later call gives
    // false.
    if (offered && !cancelled && output.send(SCC_MSG_DOCANCEL, "") == SCC_MSG_RTN_CANCEL) cancelled = true;
    return !cancelled;
}

bool FileProgress::next(LONG index, std::string_view fileName) {
    if (!offered) return true;
    if (index > 0 && !goOn()) return false;
    output.send(SCC_MSG_STATUS, std::string(verb) + " " + withThousands(index + 1) + " of " + withThousands(nFiles) +
                                    ": " + std::string(shortFileName(fileName)));
    return true;
}

