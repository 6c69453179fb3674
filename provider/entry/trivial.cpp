// The entry points that do little or nothing.
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"

namespace {
void logEntry(const char* name) { ProviderApp::instance().logMessage(name); }
}  // namespace

SCCRTN SCCAPI SccCloseProject(void*) {
    logEntry("SccCloseProject");
    return SCC_OK;
}

SCCRTN SCCAPI SccDirDiff(void*, HWND, LPCSTR, LONG, void*) {
    logEntry("SccDirDiff");
    return SCC_E_OPNOTSUPPORTED;
}

SCCRTN SCCAPI SccGetEvents(void*, LPSTR, LPLONG, LPLONG) {
    logEntry("SccGetEvents");
    return SCC_E_OPNOTSUPPORTED;
}

SCCRTN SCCAPI SccRunScc(void*, HWND, LONG, LPCSTR*) {
    logEntry("SccRunScc");
    return SCC_OK;
}

SCCRTN SCCAPI SccBeginBatch(void) {
    logEntry("SccBeginBatch");
    return SCC_OK;
}

SCCRTN SCCAPI SccEndBatch(void) {
    logEntry("SccEndBatch");
    return SCC_OK;
}

SCCRTN SCCAPI SccAddFromScc(void*, HWND, LPLONG, LPCSTR**) {
    logEntry("SccAddFromScc");
    return SCC_OK;
}

SCCRTN SCCAPI SccSetOption(void*, LONG nOption, LONG dwVal) {
    logEntry("SccSetOption");
    ProviderApp::instance().logMessage(
        formatText("\tOption: %ld dwVal: %ld", static_cast<long>(nOption), static_cast<long>(dwVal)));
    return SCC_E_OPNOTSUPPORTED;
}

SCCRTN SCCAPI SccIsMultiCheckoutEnabled(void*, LPBOOL pbMultiCheckout) {
    logEntry("SccIsMultiCheckoutEnabled");
    if (pbMultiCheckout) *pbMultiCheckout = 0;
    return SCC_OK;
}

SCCRTN SCCAPI SccWillCreateSccFile(void*, LONG, LPCSTR*, LPBOOL) {
    logEntry("SccWillCreateSccFile");
    return SCC_E_NONSPECIFICERROR;
}
