// SccInitialize, SccUninitialize and SccGetVersion.
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/ProviderContext.h"
#include "provider/entry/msscci.h"

namespace {
constexpr std::uint32_t capabilities = 0x518bb3df;
}

SCCRTN SCCAPI SccInitialize(void** ppvContext, HWND, LPCSTR, LPSTR lpSccName, LPLONG lpSccCaps, LPSTR lpAuxPathLabel,
                            LPLONG pnCheckoutCommentLen, LPLONG pnCommentLen) {
    ProviderApp& app = ProviderApp::instance();
    app.logMessage(formatText("SccInitialize -- ZARN-Enterprise client version: %s", ProviderApp::clientVersionLabel));
    app.logMessage(formatText("Executable directory is: %s", app.getModuleDirectory().c_str()));
    if (pnCheckoutCommentLen) *pnCheckoutCommentLen = 0;
    if (pnCommentLen) *pnCommentLen = 0xffff;
    if (lpSccCaps) *lpSccCaps = static_cast<LONG>(capabilities);
    try {
        copyToIdeBuffer(lpSccName, "ZARN-Enterprise IDE Client", SCC_NAME_LEN + 1);
        copyToIdeBuffer(lpAuxPathLabel, "ZARN_AuxLabel_Not_Used", SCC_AUXLABEL_LEN + 1);
        app.login();
        auto* context = new ProviderContext;
        try {
            context->userName = app.getUserName();
            context->serverName = app.getServerName();
        } catch (...) {
            delete context;
            throw;
        }
        if (ppvContext) *ppvContext = context;
        return SCC_OK;
    } catch (...) {
        return SCC_E_INITIALIZEFAILED;
    }
}

SCCRTN SCCAPI SccUninitialize(void* pvContext) {
    ProviderApp::instance().logMessage("SccUninitialize");
    delete static_cast<ProviderContext*>(pvContext);
    return SCC_OK;
}

LONG SCCAPI SccGetVersion(void) { return 0x10002; }
