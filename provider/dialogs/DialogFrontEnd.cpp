#include "provider/dialogs/DialogFrontEnd.h"

namespace {
std::unique_ptr<DialogFrontEnd> installed;
std::unique_ptr<DialogFrontEnd> platformFrontEnd;
}  // namespace

// Dialogs are shown on the IDE's thread only, so neither pointer needs a lock.
DialogFrontEnd& DialogFrontEnd::current() {
    if (installed) return *installed;
    if (!platformFrontEnd) platformFrontEnd = makePlatformDialogFrontEnd();
    return *platformFrontEnd;
}

void DialogFrontEnd::install(std::unique_ptr<DialogFrontEnd> frontEnd) { installed = std::move(frontEnd); }
