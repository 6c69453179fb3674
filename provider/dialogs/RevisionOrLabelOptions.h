// The advanced get and check-out options: whether the operation asks for a
// revision or a label. At most one of the two boxes is ticked; both may be
// clear.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <optional>

struct RevisionOrLabelFlags {
    bool specifyLabel = false;
    bool specifyRevision = false;
};

struct RevisionOrLabelAnswers {
    enum class Specify { revision, label, neither };
    std::optional<Specify> specify;  // unset leaves the boxes as they opened
    bool pressOk = false;            // otherwise Cancel
};

class RevisionOrLabelOptions {
public:
    // A box's state after a click; ticking one clears the other.
    void clickSpecifyRevision(bool checked);
    void clickSpecifyLabel(bool checked);
    // Applies the answers as a user would; true when OK was pressed.
    bool answer(const RevisionOrLabelAnswers& answers);
    // OK keeps the flags; Cancel clears both.
    void pressOk() { okPressed = true; }
    void pressCancel();

    bool getSpecifyLabel() const { return flags.specifyLabel; }
    bool getSpecifyRevision() const { return flags.specifyRevision; }

protected:
    // The boxes open showing the caller's flags.
    explicit RevisionOrLabelOptions(RevisionOrLabelFlags flags) : flags(flags) {}
    DialogResult result() const { return okPressed ? DialogResult::ok : DialogResult::cancel; }

    RevisionOrLabelFlags flags;
    bool okPressed = false;
};
