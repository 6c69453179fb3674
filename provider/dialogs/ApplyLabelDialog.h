// The label to apply at check-in: typed, or chosen from every label this
// client has seen; and whether it applies to the remaining files too.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <string>
#include <string_view>
#include <vector>

class LabelTable;

struct ApplyLabelAnswers {
    std::string label;  // typed into the combo box
    bool useForAllFiles = false;
    bool pressOk = false;  // otherwise Cancel
};

class ApplyLabelDialog {
public:
    // The labels of the table, as the sorted combo box shows them.
    explicit ApplyLabelDialog(const LabelTable& labelTable);

    DialogResult doModal();
    // An empty text, OK and the use-for-all box disabled.
    void open();

    // An entry chosen from the list; one that is not listed changes nothing
    // and gives false.
    bool selectLabel(std::string_view label);
    // The combo box's text as typed.
    void editText(std::string_view text);
    // The box's state after a click; ignored (false) while it is disabled.
    bool clickUseForAllFiles(bool checked);
    // Applies the answers as a user would; true when OK was taken.
    bool answer(const ApplyLabelAnswers& answers);

    // OK and the use-for-all box are enabled together: after a choice from
    // the list, or while the typed text is not empty.
    bool isOkEnabled() const { return enabled; }
    bool isUseForAllFilesEnabled() const { return enabled; }

    // OK while it is enabled: the label is the combo box's text, the flag
    // the box's state. False (and nothing changes) while OK is disabled.
    bool pressOk();
    // The label becomes empty and the flag false.
    void pressCancel();

    const std::vector<std::string>& getLabels() const { return labels; }
    const std::string& getLabel() const { return label; }
    bool getUseForAllFiles() const { return useForAllFiles; }

private:
    std::vector<std::string> labels;
    std::string text;
    bool enabled = false;
    bool useForAllBox = false;
    bool okPressed = false;
    std::string label;
    bool useForAllFiles = false;
};
