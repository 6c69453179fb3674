// The advanced get options (resource 1006).
#pragma once

#include "provider/dialogs/RevisionOrLabelOptions.h"

// Adds to the shared revision-or-label rules only a doModal that shows the get form.
class OptionsGetDialog final : public RevisionOrLabelOptions {
public:
    explicit OptionsGetDialog(RevisionOrLabelFlags flags) : RevisionOrLabelOptions(flags) {}
    DialogResult doModal();
};
