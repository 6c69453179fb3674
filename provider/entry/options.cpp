// Command options: the records the IDE is handed before a get, check-out or
// check-in, and the dialogs that set them.
#include "provider/config/Log.h"
#include "provider/dialogs/OptionsCheckInDialog.h"
#include "provider/dialogs/OptionsCheckOutDialog.h"
#include "provider/dialogs/OptionsGetDialog.h"
#include "provider/entry/EntryPoint.h"

#include <iterator>

namespace {

void logFlag(ProviderApp& app, const char* processor, const char* flag, bool value) {
    app.getLog().logFormatted("%s: %s is %s", processor, flag, value ? "true" : "false");
}

// The get and check-out processors, the same but for their record, dialog
// and name. A record handed back keeps its label "for all files" and its
// texts; one handed out anew starts with every flag clear.
template <class Dialog>
SCCRTN processRevisionOptions(ProviderApp& app, RevisionOptions& owned, const char* processor, void** ppvCmdOptions) {
    RevisionOptions* record = app.revisionOptions(*ppvCmdOptions);
    if (record) {
        app.logMessage("Command options already exist.");
        logFlag(app, processor, "ByLabelFlag", record->ByLabelFlag);
        logFlag(app, processor, "ByRevisionFlag", record->ByRevisionFlag);
    } else {
        app.getLog().logFormatted("%s: Command options do not exist.", processor);
        record = &owned;
        record->ByLabelFlag = false;
        record->ByRevisionFlag = false;
        record->useForAllFiles = false;
    }
    Dialog dialog(RevisionOrLabelFlags{record->ByLabelFlag, record->ByRevisionFlag});
    if (dialog.doModal() != DialogResult::ok) {
        *ppvCmdOptions = nullptr;
        return SCC_I_OPERATIONCANCELED;
    }
    record->ByLabelFlag = dialog.getSpecifyLabel();
    record->ByRevisionFlag = dialog.getSpecifyRevision();
    // A label "for all files" outlives the label box only as long as the box
    // stays ticked: ticked again later, it asks for a label anew.
    if (!record->ByLabelFlag) record->useForAllFiles = false;
    *ppvCmdOptions = record;
    return SCC_OK;
}

}  // namespace

SCCRTN ProviderApp::processCommandOptionsForGet(void** ppvCmdOptions) {
    return processRevisionOptions<OptionsGetDialog>(*this, *getOptions, "processCommandOptionsForGet", ppvCmdOptions);
}

SCCRTN ProviderApp::processCommandOptionsForCheckOut(void** ppvCmdOptions) {
    return processRevisionOptions<OptionsCheckOutDialog>(*this, *checkOutOptions, "processCommandOptionsForCheckOut",
                                                         ppvCmdOptions);
}

SCCRTN ProviderApp::processCommandOptionsForCheckIn(void** ppvCmdOptions) {
    const char* processor = "processCommandOptionsForCheckIn";
    CheckInOptions* record = checkInOptionsFrom(*ppvCmdOptions);
    if (record) {
        logMessage("Command options already exist.");
        logFlag(*this, processor, "ApplyLabelFlag", record->ApplyLabelFlag);
    } else {
        log->logFormatted("%s: Command options do not exist.", processor);
        record = checkInOptions.get();
        record->ApplyLabelFlag = false;
        record->useForAllFiles = false;
    }
    OptionsCheckInDialog dialog(record->ApplyLabelFlag);
    if (dialog.doModal() != DialogResult::ok) {
        *ppvCmdOptions = nullptr;
        return SCC_I_OPERATIONCANCELED;
    }
    record->ApplyLabelFlag = dialog.getApplyLabel();
    // As for get: a label for all files does not survive its box unticked.
    if (!record->ApplyLabelFlag) record->useForAllFiles = false;
    *ppvCmdOptions = record;
    return SCC_OK;
}

SCCRTN SCCAPI SccGetCommandOptions(void*, HWND, SCCCOMMAND iCommand, void** ppvCmdOptions) {
    // This entry point's failure line ends with a full stop.
    return runEntryPoint("SccGetCommandOptions.", "SccGetCommandOptions", [&](ProviderApp& app) -> SCCRTN {
        static const char* const commandNames[] = {
            "SCC_COMMAND_GET",     "SCC_COMMAND_CHECKOUT", "SCC_COMMAND_CHECKIN",    "SCC_COMMAND_UNCHECKOUT",
            "SCC_COMMAND_ADD",     "SCC_COMMAND_REMOVE",   "SCC_COMMAND_DIFF",       "SCC_COMMAND_HISTORY",
            "SCC_COMMAND_RENAME",  "SCC_COMMAND_PROPERTIES", "SCC_COMMAND_OPTIONS",
        };
        const int command = static_cast<int>(iCommand);
        if (command >= 0 && command < static_cast<int>(std::size(commandNames)))
            app.getLog().logFormatted("SccGetCommandOptions request for %s: %d", commandNames[command], command);
        else
            app.getLog().logFormatted("SccGetCommandOptions request for: %d", command);
        switch (command) {
        case SCC_COMMAND_GET:
            return ppvCmdOptions ? app.processCommandOptionsForGet(ppvCmdOptions) : SCC_I_ADV_SUPPORT;
        case SCC_COMMAND_CHECKOUT:
            return ppvCmdOptions ? app.processCommandOptionsForCheckOut(ppvCmdOptions) : SCC_I_ADV_SUPPORT;
        case SCC_COMMAND_CHECKIN:
            return ppvCmdOptions ? app.processCommandOptionsForCheckIn(ppvCmdOptions) : SCC_I_ADV_SUPPORT;
        default:
            return SCC_E_OPNOTSUPPORTED;
        }
    });
}
