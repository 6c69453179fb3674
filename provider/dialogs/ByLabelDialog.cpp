/*
 * Holds the label choice while a front end drives it: doModal clears the previous selection,
 * passes this object to the current front end, then reads the outcome from okPressed.
 */
#include "provider/dialogs/ByLabelDialog.h"

#include "provider/cache/LabelTable.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/SortedList.h"

#include <algorithm>

ByLabelDialog::ByLabelDialog(const LabelTable& labelTable, bool offerUseForAllFiles)
    : offerUseForAllFiles(offerUseForAllFiles) {
    labelTable.getLabels(labels);
    sortAsSortedList(labels);
}

DialogResult ByLabelDialog::doModal() {
    open();
    DialogFrontEnd::current().runByLabelDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

// label and useForAllFiles survive reopening, so getLabel() may return an earlier choice while OK
// is still disabled.
void ByLabelDialog::open() {
    selected = false;
    okPressed = false;
}

bool ByLabelDialog::selectLabel(std::string_view entry) {
    if (std::find(labels.begin(), labels.end(), entry) == labels.end()) return false;
    label = entry;
    selected = true;
    return true;
}

bool ByLabelDialog::clickUseForAllFiles(bool checked) {
    if (!isUseForAllFilesEnabled()) return false;
    useForAllFiles = checked;
    return true;
}

bool ByLabelDialog::answer(const ByLabelAnswers& answers) {
    // The label must come first, since the box and OK both depend on `selected`; after open(), an
    // unlisted label therefore ends in Cancel.
    selectLabel(answers.label);
    clickUseForAllFiles(answers.useForAllFiles);
    if (answers.pressOk && pressOk()) return true;
    pressCancel();
    return false;
}

bool ByLabelDialog::pressOk() {
    if (!selected) return false;
    okPressed = true;
    return true;
}
