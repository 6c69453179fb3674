// SccInitialize, SccUninitialize and SccGetVersion.
#include "provider/entry/EntryPoint.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderContext.h"

#include <memory>

namespace {
// An OR of SCC_CAP_ bits. Its digit 0xb000, for example, is TEXTOUT (0x8000), COMMENTADD (0x2000)
// and COMMENTCHECKIN (0x1000); COMMENTCHECKOUT (0x0800) is clear, in step with the zero check-out
// comment length below.
constexpr std::uint32_t capabilities = 0x518bb3df;
}

// Every failure, the login's above all, is SCC_E_INITIALIZEFAILED here.
SCCRTN SCCAPI SccInitialize(void** ppvContext, HWND, LPCSTR, LPSTR lpSccName, LPLONG lpSccCaps, LPSTR lpAuxPathLabel,
                            LPLONG pnCheckoutCommentLen, LPLONG pnCommentLen) {
    ProviderApp* app = ProviderApp::started();
    if (!app) return SCC_E_INITIALIZEFAILED;
    app->logMessage(formatText("SccInitialize -- ZARN-Enterprise client version: %s", ProviderApp::clientVersionLabel));
    app->logMessage(formatText("Executable directory is: %s", app->getModuleDirectory().c_str()));
    // The lengths and capabilities are stored before the login, so the host has them even when the
    // call then fails; each pointer may be null.
    if (pnCheckoutCommentLen) *pnCheckoutCommentLen = 0;
    if (pnCommentLen) *pnCommentLen = 0xffff;
    if (lpSccCaps) *lpSccCaps = static_cast<LONG>(capabilities);
    try {
        copyToIdeBuffer(lpSccName, "ZARN-Enterprise IDE Client", SCC_NAME_LEN + 1);
        copyToIdeBuffer(lpAuxPathLabel, "ZARN_AuxLabel_Not_Used", SCC_AUXLABEL_LEN + 1);
        app->login();
        // Made only once the login has returned: a login that throws leaves *ppvContext unwritten.
        auto context = std::make_unique<ProviderContext>();
        context->userName = app->getUserName();
        context->serverName = app->getServerName();
        // Without a place for it the context would be lost: none is made.
        if (ppvContext) *ppvContext = context.release();
        return SCC_OK;
    } catch (...) {
        return SCC_E_INITIALIZEFAILED;
    }
}

SCCRTN SCCAPI SccUninitialize(void* pvContext) {
    return runEntryPoint("SccUninitialize", [pvContext](ProviderApp&) {
        // Takes back the context SccInitialize released to the host. Deleting null does nothing,
        // but the same context must not come here twice.
        delete static_cast<ProviderContext*>(pvContext);
        return SCC_OK;
    });
}

LONG SCCAPI SccGetVersion(void) { return 0x10002; }
