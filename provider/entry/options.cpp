// Command options.
#include "provider/entry/NotYetSupported.h"

SCCRTN SCCAPI SccGetCommandOptions(void*, HWND, SCCCOMMAND, void**) { return notYetSupported("SccGetCommandOptions"); }
