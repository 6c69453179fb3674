// Get, check-out and undo of a check-out.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccGet(void*, HWND, LONG, LPCSTR*, LONG, void*) { return notYetSupported("SccGet"); }

SCCRTN SCCAPI SccCheckout(void*, HWND, LONG, LPCSTR*, LPCSTR, LONG, void*) { return notYetSupported("SccCheckout"); }

SCCRTN SCCAPI SccUncheckout(void*, HWND, LONG, LPCSTR*, LONG, void*) { return notYetSupported("SccUncheckout"); }
