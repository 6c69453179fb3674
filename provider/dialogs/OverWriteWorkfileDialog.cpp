/*
 * Asks whether a workfile may be replaced and holds the answer in overwrite. confirm ties the
 * steps together: it lends the dialog the record and compare tool for one showing, then drops
 * both. The ticked box takes effect only when a button closes the dialog.
 */
#include "provider/dialogs/OverWriteWorkfileDialog.h"

#include "provider/dialogs/DialogFrontEnd.h"

void OverWriteWorkfileDialog::setWorkfile(std::string name, ArchiveRecordPtr record, VisualCompare compareTool) {
    workfileName = std::move(name);
    summary = std::move(record);
    compare = std::move(compareTool);
}

void OverWriteWorkfileDialog::clearArchive() {
    summary.reset();
    compare = nullptr;
}

DialogResult OverWriteWorkfileDialog::doModal() {
    open();
    DialogFrontEnd::current().runOverWriteWorkfileDialog(*this);
    return overwrite ? DialogResult::ok : DialogResult::cancel;
}

bool OverWriteWorkfileDialog::confirm(std::string name, ArchiveRecordPtr record, VisualCompare compareTool) {
    // This has to come before doModal, because open sets overwrite to false and would lose the
    // held answer.
    if (dontAskAgain) return overwrite;
    setWorkfile(std::move(name), std::move(record), std::move(compareTool));
    doModal();
    clearArchive();
    return overwrite;
}

void OverWriteWorkfileDialog::open() {
    dontAskAgainBox = false;
    overwrite = false;
    // Without a record the tip is empty, but canCompare is then false and it is never used.
    tipRevision = summary ? summary->getSummary().defaultRevisionString.get() : std::string();
}

bool OverWriteWorkfileDialog::pressCompare() {
    if (!canCompare()) return false;
    // The second revision is left empty, so only the tip is named beside the workfile.
    compare(CompareRevisions{workfileName, tipRevision, {}});
    return true;
}

bool OverWriteWorkfileDialog::answer(const OverwriteAnswers& answers) {
    if (answers.compare) pressCompare();
    clickDontAskAgain(answers.dontAskAgain);
    close(answers.overwrite);
    return overwrite;
}

void OverWriteWorkfileDialog::close(bool answer) {
    if (dontAskAgainBox) dontAskAgain = true;
    overwrite = answer;
}
