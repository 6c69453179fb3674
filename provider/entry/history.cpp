// The revision history and the archive attributes of one file.
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/dialogs/AttributesDialog.h"
#include "provider/dialogs/RevisionHistoryDialog.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/VisualCompareLauncher.h"
#include "provider/entry/Workfile.h"

#include <memory>

namespace {

// The full information as the fetch left it in the cache; none when the
// server refused it, the connection refused the request or was lost, or a
// notification replaced the record before the answer reached it.
std::shared_ptr<const LogfileInfo> fetchedLogfileInfo(ProviderApp& app, const Workfile& file) {
    try {
        if (ArchiveRecordPtr fetched = app.fetchLogfileInfo(*file.cache, *file.record))
            return fetched->getLogfileInfo();
    } catch (const TextException&) {
    }
    return nullptr;
}

}  // namespace

SCCRTN SCCAPI SccHistory(void*, HWND, LONG nFiles, LPCSTR* lpFileNames, LONG, void*) {
    return runEntryPoint("SccHistory", [&](ProviderApp& app) -> SCCRTN {
        if (nFiles != 1) return SCC_E_OPNOTSUPPORTED;
        try {
            Workfile file = app.resolveWorkfile(lpFileNames ? lpFileNames[0] : nullptr);
            if (!file.record) return SCC_OK;
            // Fetched once: the answer stays with the cached record, so the
            // next history of the file asks nothing. Holding the information
            // keeps it alive while the dialog is open, even when a
            // notification replaces the record meanwhile.
            std::shared_ptr<const LogfileInfo> info = file.record->getLogfileInfo();
            if (!info) info = fetchedLogfileInfo(app, file);
            if (!info) {
                app.logMessage(formatText("No revisions of %s could be had from the server.", file.shortName.c_str()));
                return SCC_E_NONSPECIFICERROR;
            }
            RevisionHistoryDialog(*info, file.name, visualCompareFor(app, file.cache)).doModal();
        } catch (...) {
        }
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccProperties(void*, HWND, LPCSTR lpFileName) {
    return runEntryPoint("SccProperties", [&](ProviderApp& app) -> SCCRTN {
        const char* name = lpFileName ? lpFileName : "";
        try {
            Workfile file = app.resolveWorkfile(lpFileName);
            if (file.record) AttributesDialog(*file.record).doModal();
        } catch (const TextException& failure) {
            app.logMessage(
                formatText("\tcaught CString exception in SccProperties for: '%s': '%s'", name, failure.what()));
        } catch (...) {
            app.logMessage(formatText("\tcaught exception in SccProperties for: '%s'", name));
        }
        return SCC_OK;
    });
}
