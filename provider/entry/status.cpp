// Status queries of files and folders.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccQueryInfo(void*, LONG, LPCSTR*, LPLONG) { return notYetSupported("SccQueryInfo"); }

SCCRTN SCCAPI SccQueryInfoEx(void*, LONG, LPCSTR*, LPLONG, QUERYINFOEXFUNC, void*) {
    return notYetSupported("SccQueryInfoEx");
}

SCCRTN SCCAPI SccDirQueryInfo(void*, LONG, LPCSTR*, LPLONG) { return notYetSupported("SccDirQueryInfo"); }

SCCRTN SCCAPI SccPopulateList(void*, SCCCOMMAND, LONG, LPCSTR*, POPLISTFUNC, void*, LPLONG, LONG) {
    return notYetSupported("SccPopulateList");
}
