/*
 * Keeps the two boxes exclusive for both the get and the check-out options, and holds the doModal
 * of each. The two differ only in the front-end call; flags, buttons and result are shared.
 */
#include "provider/dialogs/RevisionOrLabelOptions.h"

#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/OptionsCheckOutDialog.h"
#include "provider/dialogs/OptionsGetDialog.h"

void RevisionOrLabelOptions::clickSpecifyRevision(bool checked) {
    flags.specifyRevision = checked;
    // Only ticking touches the other box; clearing this one leaves the other as it was.
    if (checked) flags.specifyLabel = false;
}

void RevisionOrLabelOptions::clickSpecifyLabel(bool checked) {
    flags.specifyLabel = checked;
    if (checked) flags.specifyRevision = false;
}

bool RevisionOrLabelOptions::answer(const RevisionOrLabelAnswers& answers) {
    using Specify = RevisionOrLabelAnswers::Specify;
    if (answers.specify == Specify::revision) clickSpecifyRevision(true);
    if (answers.specify == Specify::label) clickSpecifyLabel(true);
    // Neither click clears the other box when unticking, so both are needed. An unset specify
    // matches none of the three cases.
    if (answers.specify == Specify::neither) {
        clickSpecifyRevision(false);
        clickSpecifyLabel(false);
    }
    if (answers.pressOk) pressOk();
    else pressCancel();
    return answers.pressOk;
}

void RevisionOrLabelOptions::pressCancel() {
    // This also drops the flags the caller passed in, not just the user's clicks.
    flags = RevisionOrLabelFlags{};
    okPressed = false;
}

DialogResult OptionsGetDialog::doModal() {
    // Forgets an OK from an earlier showing.
    okPressed = false;
    DialogFrontEnd::current().runOptionsGetDialog(*this);
    return result();
}

DialogResult OptionsCheckOutDialog::doModal() {
    okPressed = false;
    DialogFrontEnd::current().runOptionsCheckOutDialog(*this);
    return result();
}
