// Whether a workfile differs from its archive's tip revision, decided from
// digests alone; the compare tool or a message box shows it when asked.
#include "platform/files.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/VisualCompareLauncher.h"

// A failure is -15: answering "no difference" would hide a change.
SCCRTN SCCAPI SccDiff(void*, HWND, LPCSTR lpFileName, LONG fOptions, void*) {
    return runEntryPoint("SccDiff", [&](ProviderApp& app) -> SCCRTN {
        Workfile file = app.resolveWorkfile(lpFileName);
        if (!file.record) return SCC_OK;
        auto workfile = platform::files::status(file.name);
        if (!workfile || workfile->isDirectory) return SCC_E_FILENOTEXIST;
        const SkinnyLogfileInfo& summary = file.record->getSummary();
        auto digest = app.getDigestManager().getDigest(file.name, keywordMode(file.record->getAttributes()), workfile);
        SCCRTN result = sameContent(digest, summary.defaultRevisionDigest.get()) ? SCC_OK : SCC_I_FILEDIFFERS;
        if (fOptions & SCC_DIFF_QUICK_DIFF) return result;
        if (result == SCC_I_FILEDIFFERS)
            VisualCompareLauncher(app, file.cache, summary.defaultRevisionString.get(), file.name).launch();
        else
            DialogFrontEnd::current().showMessage("The files are identical");
        return result;
    });
}
