// The scripted front end, installed for one test.
#pragma once

#include "provider/dialogs/ScriptedDialogFrontEnd.h"

#include <memory>

struct InstalledScript {
    InstalledScript() { DialogFrontEnd::install(std::unique_ptr<DialogFrontEnd>(frontEnd)); }
    ~InstalledScript() { DialogFrontEnd::install(nullptr); }
    InstalledScript(const InstalledScript&) = delete;
    InstalledScript& operator=(const InstalledScript&) = delete;
    // Set before the constructor body passes ownership to install through the unique_ptr. It only
    // gives the test access and must not be deleted.
    ScriptedDialogFrontEnd* frontEnd = new ScriptedDialogFrontEnd;
};
