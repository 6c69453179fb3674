// Check-in, add, remove and rename.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccCheckin(void*, HWND, LONG, LPCSTR*, LPCSTR, LONG, void*) { return notYetSupported("SccCheckin"); }

SCCRTN SCCAPI SccAdd(void*, HWND, LONG, LPCSTR*, LPCSTR, LONG*, void*) { return notYetSupported("SccAdd"); }

SCCRTN SCCAPI SccRemove(void*, HWND, LONG, LPCSTR*, LPCSTR, LONG, void*) { return notYetSupported("SccRemove"); }

SCCRTN SCCAPI SccRename(void*, HWND, LPCSTR, LPCSTR) { return notYetSupported("SccRename"); }
