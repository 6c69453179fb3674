// The advanced check-out options (resource 1007).
#pragma once

#include "provider/dialogs/RevisionOrLabelOptions.h"

// Adds to the shared revision-or-label rules only a doModal that shows the check-out form.
class OptionsCheckOutDialog final : public RevisionOrLabelOptions {
public:
    explicit OptionsCheckOutDialog(RevisionOrLabelFlags flags) : RevisionOrLabelOptions(flags) {}
    DialogResult doModal();
};
