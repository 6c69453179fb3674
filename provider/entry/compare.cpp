// Diff, history and properties of a file.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccDiff(void*, HWND, LPCSTR, LONG, void*) { return notYetSupported("SccDiff"); }
