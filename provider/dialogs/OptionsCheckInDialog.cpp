/*
 * Shows the check-in options and reports how they were closed. Cancel clears the flag itself, so
 * getApplyLabel is false after it even if the box opened ticked.
 */
#include "provider/dialogs/OptionsCheckInDialog.h"

#include "provider/dialogs/DialogFrontEnd.h"

DialogResult OptionsCheckInDialog::doModal() {
    // A front end that returns without pressing a button therefore counts as Cancel.
    okPressed = false;
    DialogFrontEnd::current().runOptionsCheckInDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

bool OptionsCheckInDialog::answer(const OptionsCheckInAnswers& answers) {
    if (answers.applyLabel) clickApplyLabel(*answers.applyLabel);
    if (answers.pressOk) pressOk();
    else pressCancel();
    return answers.pressOk;
}

void OptionsCheckInDialog::pressCancel() {
    applyLabel = false;
    okPressed = false;
}
