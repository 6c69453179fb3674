// The question before a get or check-out replaces a writable workfile. One
// instance lives as long as the provider, so that "Don't ask again" can hold
// its answer for the rest of one IDE call.
#pragma once

#include "provider/cache/ArchiveRecord.h"
#include "provider/dialogs/DialogResult.h"
#include "provider/dialogs/VisualCompare.h"

#include <string>

struct OverwriteAnswers {
    bool compare = false;  // Compare is pressed first
    bool dontAskAgain = false;
    bool overwrite = false;  // otherwise No Overwrite
};

class OverWriteWorkfileDialog {
public:
    // Clears "Don't ask again"; at the start of every get and check-out call.
    void reset() { dontAskAgain = false; }
    bool getDontAskAgain() const { return dontAskAgain; }
    // The last answer: true for Overwrite.
    bool getOverwrite() const { return overwrite; }

    // The workfile in question and, while the dialog is shown, its archive
    // summary and the compare bound to its directory cache; Compare does
    // nothing without both.
    void setWorkfile(std::string workfileName, ArchiveRecordPtr summary, VisualCompare compare);
    void clearArchive();
    DialogResult doModal();

    // The check for a workfile that exists and is writable: the last answer
    // while "Don't ask again" holds, otherwise the answer the dialog gets.
    bool confirm(std::string workfileName, ArchiveRecordPtr summary, VisualCompare compare);

    // Opening: the workfile name shown, the box clear; the tip revision is
    // taken now, so that a record replaced while the dialog is open does not
    // change what Compare shows.
    void open();
    void clickDontAskAgain(bool checked) { dontAskAgainBox = checked; }
    bool canCompare() const { return summary && compare; }
    // Compares the tip revision with the workfile and returns when the tool
    // has ended; the dialog stays open. False when there is nothing to compare.
    bool pressCompare();
    // Either button takes the box into "Don't ask again" when it is ticked.
    void pressOverwrite() { close(true); }
    void pressNoOverwrite() { close(false); }
    // Applies the answers as a user would; true for Overwrite.
    bool answer(const OverwriteAnswers& answers);

    const std::string& getWorkfileName() const { return workfileName; }

private:
    void close(bool answer);

    bool dontAskAgain = false;
    bool overwrite = false;
    bool dontAskAgainBox = false;
    std::string workfileName;
    std::string tipRevision;
    ArchiveRecordPtr summary;
    VisualCompare compare;
};
