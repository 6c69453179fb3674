/*
 * Holds the dialog's state while a front end displays it. doModal resets that state, hands the
 * object over and derives its result from okPressed. text and useForAllBox follow the controls,
 * and pressOk copies them into label and useForAllFiles for the caller.
 */
#include "provider/dialogs/ApplyLabelDialog.h"

#include "provider/cache/LabelTable.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/SortedList.h"

#include <algorithm>

ApplyLabelDialog::ApplyLabelDialog(const LabelTable& labelTable) {
    labelTable.getLabels(labels);
    sortAsSortedList(labels);
}

DialogResult ApplyLabelDialog::doModal() {
    open();
    DialogFrontEnd::current().runApplyLabelDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

void ApplyLabelDialog::open() {
    text.clear();
    enabled = false;
    useForAllBox = false;
    okPressed = false;
}

// The entry must match a label exactly, including case.
bool ApplyLabelDialog::selectLabel(std::string_view entry) {
    if (std::find(labels.begin(), labels.end(), entry) == labels.end()) return false;
    text = entry;
    enabled = true;
    return true;
}

void ApplyLabelDialog::editText(std::string_view typed) {
    text = typed;
    label = text;
    enabled = !text.empty();
}

bool ApplyLabelDialog::clickUseForAllFiles(bool checked) {
    if (!enabled) return false;
    useForAllBox = checked;
    return true;
}

bool ApplyLabelDialog::answer(const ApplyLabelAnswers& answers) {
    // The text goes first because it enables the box. With an empty label the click is ignored and
    // pressOk refuses, so the answer ends as a cancel even when pressOk was requested.
    editText(answers.label);
    clickUseForAllFiles(answers.useForAllFiles);
    if (answers.pressOk && pressOk()) return true;
    pressCancel();
    return false;
}

bool ApplyLabelDialog::pressOk() {
    if (!enabled) return false;
    useForAllFiles = useForAllBox;
    label = text;
    okPressed = true;
    return true;
}

void ApplyLabelDialog::pressCancel() {
    label.clear();
    useForAllFiles = false;
    okPressed = false;
}
