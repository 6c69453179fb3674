// The advanced check-in options: whether to apply a label at check-in.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <optional>

struct OptionsCheckInAnswers {
    std::optional<bool> applyLabel;  // unset leaves the box as it opened
    bool pressOk = false;            // otherwise Cancel
};

class OptionsCheckInDialog {
public:
    // The box opens showing the caller's apply-label flag.
    explicit OptionsCheckInDialog(bool applyLabel) : applyLabel(applyLabel) {}

    DialogResult doModal();

    // The box's state after a click.
    void clickApplyLabel(bool checked) { applyLabel = checked; }
    // Applies the answers as a user would; true when OK was pressed.
    bool answer(const OptionsCheckInAnswers& answers);
    // OK keeps the box's state; Cancel clears the flag.
    void pressOk() { okPressed = true; }
    void pressCancel();

    bool getApplyLabel() const { return applyLabel; }

private:
    bool applyLabel;
    bool okPressed = false;
};
