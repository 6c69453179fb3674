// What the IDE is told of a call through the text output callback that
// SccOpenProject gave with the context: why a file or the call failed, a
// question answered by its default, and the progress of a call over many
// files with its Cancel button. A context opened without a callback, or no
// context, tells nothing.
#pragma once

#include "provider/entry/msscci.h"

#include <string>
#include <string_view>

class IdeOutput {
public:
    IdeOutput() = default;
    explicit IdeOutput(void* pvContext);

    // One line "<file>: <reason>"; gives back the file's result code.
    SCCRTN fileFailed(std::string_view fileName, std::string_view reason,
                      SCCRTN code = SCC_E_NONSPECIFICERROR) const;
    void error(std::string_view text) const { send(SCC_MSG_ERROR, text); }
    void warning(std::string_view text) const { send(SCC_MSG_WARNING, text); }
    // The callback's answer (SCC_MSG_RTN_OK without one). Texts from outside
    // in the line are escaped, so that a line stays one line.
    long send(DWORD type, std::string_view text) const;
    // Whether anything is told at all.
    bool listening() const { return textOut != nullptr; }

private:
    LPTEXTOUTPROC textOut = nullptr;
};

// The progress of a call over the IDE's list of files. From two files on, the
// IDE shows a Cancel button for the call and a status line for each file, and
// is asked between two files whether the user cancelled: a call of one file
// has no point between files where a cancel could take effect, and says on
// its own which file it is about. Without a callback nothing is formed.
class FileProgress {
public:
    FileProgress(const IdeOutput& output, const char* verb, LONG nFiles);
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // Before the file at `index`: false when the user cancelled (asked from
    // the second file on); otherwise the status line "<verb> 3 of 1,000: <name>".
    bool next(LONG index, std::string_view fileName);
    // Between two steps of the work on files already named: false when the
    // user cancelled.
    bool goOn();
    // The call's result: SCC_I_OPERATIONCANCELED after a cancel.
    SCCRTN result(SCCRTN sofar) const { return cancelled ? static_cast<SCCRTN>(SCC_I_OPERATIONCANCELED) : sofar; }

private:
    const IdeOutput& output;
    const char* verb;
    LONG nFiles;
    bool offered;
    bool cancelled = false;
};
