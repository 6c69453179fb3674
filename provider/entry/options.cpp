// Command options.
#include "provider/entry/EntryPoint.h"

SCCRTN SCCAPI SccGetCommandOptions(void*, HWND, SCCCOMMAND, void**) { return notYetSupported("SccGetCommandOptions"); }
