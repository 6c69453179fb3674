/*
 * Copies the revision strings out of an archive summary and records which one is picked; doModal
 * reports OK only if pressOk was accepted since open().
 */
#include "provider/dialogs/ByRevisionDialog.h"

#include "provider/cache/ArchiveRecord.h"
#include "provider/dialogs/DialogFrontEnd.h"

#include <algorithm>

ByRevisionDialog::ByRevisionDialog(const ArchiveRecord& summary) {
    if (const auto& info = summary.getLogfileInfo())
        for (const RevisionHeader& header : info->revisions.revisionHeaders)
            revisions.push_back(header.revisionString());
}

DialogResult ByRevisionDialog::doModal() {
    open();
    DialogFrontEnd::current().runByRevisionDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

void ByRevisionDialog::open() {
    selected = false;
    okPressed = false;
}

bool ByRevisionDialog::selectRevision(std::string_view entry) {
    // Whole strings are compared, so "1.1" does not select "1.10".
    if (std::find(revisions.begin(), revisions.end(), entry) == revisions.end()) return false;
    revision = entry;
    selected = true;
    return true;
}

bool ByRevisionDialog::answer(const ByRevisionAnswers& answers) {
    selectRevision(answers.revision);
    // A refused OK falls through to Cancel, as happens when nothing has been selected since open()
    // and the answer's revision is not listed.
    if (answers.pressOk && pressOk()) return true;
    pressCancel();
    return false;
}

bool ByRevisionDialog::pressOk() {
    if (!selected) return false;
    okPressed = true;
    return true;
}
