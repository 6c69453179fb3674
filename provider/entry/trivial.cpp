// The entry points that do little or nothing.
#include "provider/entry/EntryPoint.h"
#include "provider/entry/ProviderContext.h"

namespace {
// Serves the entry points whose whole outcome is one fixed result. The lambda holds its own copy
// of that result and ignores the ProviderApp, so that even these calls go through runEntryPoint
// under their own name.
SCCRTN answer(const char* name, SCCRTN result) {
    return runEntryPoint(name, [result](ProviderApp&) { return result; });
}
}  // namespace

// The IDE's text output belongs to the open project: it goes with it.
SCCRTN SCCAPI SccCloseProject(void* pvContext) {
    return runEntryPoint("SccCloseProject", [pvContext](ProviderApp&) {
        // A null context still closes with SCC_OK. Only the pointer is reset; the context itself
        // is not freed here.
        if (pvContext) static_cast<ProviderContext*>(pvContext)->textOut = nullptr;
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccDirDiff(void*, HWND, LPCSTR, LONG, void*) { return answer("SccDirDiff", SCC_E_OPNOTSUPPORTED); }

SCCRTN SCCAPI SccGetEvents(void*, LPSTR, LPLONG, LPLONG) { return answer("SccGetEvents", SCC_E_OPNOTSUPPORTED); }

// Answers success although nothing is run, unlike the two above, which refuse the operation.
SCCRTN SCCAPI SccRunScc(void*, HWND, LONG, LPCSTR*) { return answer("SccRunScc", SCC_OK); }

SCCRTN SCCAPI SccBeginBatch(void) { return answer("SccBeginBatch", SCC_OK); }

SCCRTN SCCAPI SccEndBatch(void) { return answer("SccEndBatch", SCC_OK); }

SCCRTN SCCAPI SccAddFromScc(void*, HWND, LPLONG, LPCSTR**) { return answer("SccAddFromScc", SCC_OK); }

SCCRTN SCCAPI SccSetOption(void*, LONG nOption, LONG dwVal) {
    return runEntryPoint("SccSetOption", [&](ProviderApp& app) {
        // Both values reach the log before the option is refused, whichever option it is.
        app.logMessage(formatText("\tOption: %ld dwVal: %ld", static_cast<long>(nOption), static_cast<long>(dwVal)));
        return SCC_E_OPNOTSUPPORTED;
    });
}

SCCRTN SCCAPI SccIsMultiCheckoutEnabled(void*, LPBOOL pbMultiCheckout) {
    return runEntryPoint("SccIsMultiCheckoutEnabled", [&](ProviderApp&) {
        // The result is optional for the caller: a null pointer is skipped and the answer stays
        // SCC_OK.
        if (pbMultiCheckout) *pbMultiCheckout = 0;
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccWillCreateSccFile(void*, LONG, LPCSTR*, LPBOOL) {
    return answer("SccWillCreateSccFile", SCC_E_NONSPECIFICERROR);
}
