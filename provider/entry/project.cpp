// Project binding: open, paths of projects and subprojects.
#include "provider/entry/NotYetSupported.h"

SCCRTN SCCAPI SccOpenProject(void*, HWND, LPSTR, LPSTR, LPCSTR, LPSTR, LPCSTR, LPTEXTOUTPROC, LONG) { return notYetSupported("SccOpenProject"); }

SCCRTN SCCAPI SccGetProjPath(void*, HWND, LPSTR, LPSTR, LPSTR, LPSTR, BOOL, LPBOOL) { return notYetSupported("SccGetProjPath"); }

SCCRTN SCCAPI SccCreateSubProject(void*, HWND, LPSTR, LPCSTR, LPCSTR, LPSTR, LPSTR) { return notYetSupported("SccCreateSubProject"); }

SCCRTN SCCAPI SccGetParentProjectPath(void*, HWND, LPSTR, LPCSTR, LPSTR, LPSTR) { return notYetSupported("SccGetParentProjectPath"); }
