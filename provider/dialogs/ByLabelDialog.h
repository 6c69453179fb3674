// The label a get or check-out fetches, chosen from every label this client
// has seen; and, when several files are processed, whether it applies to the
// remaining files too.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <string>
#include <string_view>
#include <vector>

class LabelTable;

struct ByLabelAnswers {
    std::string label;  // chosen from the list
    bool useForAllFiles = false;
    bool pressOk = false;  // otherwise Cancel
};

class ByLabelDialog {
public:
    // The labels of the table, as the sorted list shows them.
    ByLabelDialog(const LabelTable& labelTable, bool offerUseForAllFiles);

    DialogResult doModal();
    // Nothing selected.
    void open();

    // One that is not listed changes nothing and gives false.
    bool selectLabel(std::string_view label);
    // The box's state after a click; ignored (false) while it is hidden or
    // disabled.
    bool clickUseForAllFiles(bool checked);
    // Applies the answers as a user would; true when OK was taken.
    bool answer(const ByLabelAnswers& answers);

    bool isOkEnabled() const { return selected; }
    // The use-for-all box is shown only when offered, and enabled once a
    // label is selected.
    bool isUseForAllFilesShown() const { return offerUseForAllFiles; }
    bool isUseForAllFilesEnabled() const { return offerUseForAllFiles && selected; }

    // False (and nothing changes) while OK is disabled.
    bool pressOk();
    // The label and the flag keep what the selection and the box set.
    void pressCancel() { okPressed = false; }

    const std::vector<std::string>& getLabels() const { return labels; }
    const std::string& getLabel() const { return label; }
    bool getUseForAllFiles() const { return useForAllFiles; }

private:
    bool offerUseForAllFiles;
    std::vector<std::string> labels;
    bool selected = false;
    bool okPressed = false;
    std::string label;
    bool useForAllFiles = false;
};
