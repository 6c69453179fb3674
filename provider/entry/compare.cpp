// Diff, history and properties of a file.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccHistory(void*, HWND, LONG, LPCSTR*, LONG, void*) { return notYetSupported("SccHistory"); }

SCCRTN SCCAPI SccProperties(void*, HWND, LPCSTR) { return notYetSupported("SccProperties"); }
