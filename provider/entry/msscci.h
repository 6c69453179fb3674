// Our declarations of the published source-control plug-in interface: types,
// result codes, status bits, capabilities and the 32 entry points. Shared by
// the provider (which defines them) and by hosts (which load them by name).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
// The calling convention is part of every entry point's type and of both callback types, so host
// and provider must be built with the same one; a mismatch corrupts the stack on 32-bit Windows.
#define SCCAPI __cdecl
// C linkage keeps the names free of C++ mangling, which a host needs to look them up by name.
#define SCCEXPORT extern "C"
#else
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BOOL = int;
using HWND = void*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
#define SCCAPI
// Default visibility keeps the entry points in the shared object's dynamic symbol table even when
// the rest is built with hidden visibility.
#define SCCEXPORT extern "C" __attribute__((visibility("default")))
#endif

using SCCRTN = long;

// The sign carries the class of the result: negative is an error, zero is success, positive is
// success with something to tell. A caller that treats every nonzero result as a failure misreads
// the positive ones. The underlying type is long, which on 64-bit Linux is wider than the 32-bit
// LONG used for status and options.
enum : SCCRTN {
    SCC_I_SHARESUBPROJOK = 7,
    // SccDiff's answer for a changed file: positive, because the comparison itself succeeded.
    SCC_I_FILEDIFFERS = 6,
    SCC_I_RELOADFILE = 5,
    SCC_I_FILENOTAFFECTED = 4,
    SCC_I_PROJECTCREATED = 3,
    // Positive as well, so a test for negative results does not catch a cancelled operation.
    SCC_I_OPERATIONCANCELED = 2,
    SCC_I_ADV_SUPPORT = 1,
    SCC_OK = 0,
    // The one failure code SccInitialize returns, whatever the cause.
    SCC_E_INITIALIZEFAILED = -1,
    SCC_E_UNKNOWNPROJECT = -2,
    SCC_E_COULDNOTCREATEPROJECT = -3,
    SCC_E_NOTCHECKEDOUT = -4,
    SCC_E_ALREADYCHECKEDOUT = -5,
    SCC_E_FILEISLOCKED = -6,
    SCC_E_FILEOUTEXCLUSIVE = -7,
    SCC_E_ACCESSFAILURE = -8,
    SCC_E_CHECKINCONFLICT = -9,
    SCC_E_FILEALREADYEXISTS = -10,
    // What get, check-out and undo of a check-out report for a file without an archive record.
    SCC_E_FILENOTCONTROLLED = -11,
    SCC_E_FILEISCHECKEDOUT = -12,
    SCC_E_NOSPECIFIEDVERSION = -13,
    // SccHistory answers this unless it is given exactly one file.
    SCC_E_OPNOTSUPPORTED = -14,
    SCC_E_NONSPECIFICERROR = -15,
    SCC_E_OPNOTPERFORMED = -16,
    SCC_E_TYPENOTSUPPORTED = -17,
    SCC_E_VERIFYMERGE = -18,
    SCC_E_FIXMERGE = -19,
    SCC_E_SHELLFAILURE = -20,
    SCC_E_INVALIDUSER = -21,
    SCC_E_PROJECTALREADYOPEN = -22,
    SCC_E_PROJSYNTAXERR = -23,
    SCC_E_INVALIDFILEPATH = -24,
    SCC_E_PROJNOTOPEN = -25,
    SCC_E_NOTAUTHORIZED = -26,
    SCC_E_FILESYNTAXERR = -27,
    // SccDiff also returns this when the name belongs to a directory.
    SCC_E_FILENOTEXIST = -28,
    SCC_E_CONNECTIONFAILURE = -29,
};

// File status is a set of bits joined with OR: a controlled file that is checked out and modified
// is 0x0001 | 0x0002 | 0x0800 = 0x0803. NOTCONTROLLED is the absence of bits, so it must be
// compared with ==; masking with it always gives zero.
enum : LONG {
    SCC_STATUS_NOTCONTROLLED = 0x0000,
    SCC_STATUS_CONTROLLED = 0x0001,
    SCC_STATUS_CHECKEDOUT = 0x0002,
    SCC_STATUS_OUTOTHER = 0x0004,
    SCC_STATUS_OUTEXCLUSIVE = 0x0008,
    SCC_STATUS_OUTMULTIPLE = 0x0010,
    SCC_STATUS_OUTOFDATE = 0x0020,
    SCC_STATUS_DELETED = 0x0040,
    SCC_STATUS_LOCKED = 0x0080,
    SCC_STATUS_MERGED = 0x0100,
    SCC_STATUS_SHARED = 0x0200,
    SCC_STATUS_PINNED = 0x0400,
    SCC_STATUS_MODIFIED = 0x0800,
    SCC_STATUS_OUTBYUSER = 0x1000,
    SCC_STATUS_NOMERGE = 0x2000,

    // Directory status has its own small range, and its numbers overlap the file bits above: 2 is
    // EMPTYPROJ here but CHECKEDOUT for a file. Which list applies depends on the call that filled
    // the status.
    SCC_DIRSTATUS_NOTCONTROLLED = 0,
    SCC_DIRSTATUS_CONTROLLED = 1,
    SCC_DIRSTATUS_EMPTYPROJ = 2,
};

// One bit for each capability, joined into the mask that SccInitialize hands out through
// lpSccCaps. The type is unsigned because the last bit does not fit a signed 32-bit value; the
// mask is cast to LONG on its way to the host.
enum : std::uint32_t {
    SCC_CAP_REMOVE = 0x00000001,
    SCC_CAP_RENAME = 0x00000002,
    SCC_CAP_DIFF = 0x00000004,
    SCC_CAP_HISTORY = 0x00000008,
    SCC_CAP_PROPERTIES = 0x00000010,
    SCC_CAP_RUNSCC = 0x00000020,
    SCC_CAP_GETCOMMANDOPTIONS = 0x00000040,
    SCC_CAP_QUERYINFO = 0x00000080,
    SCC_CAP_GETEVENTS = 0x00000100,
    SCC_CAP_GETPROJPATH = 0x00000200,
    SCC_CAP_ADDFROMSCC = 0x00000400,
    SCC_CAP_COMMENTCHECKOUT = 0x00000800,
    SCC_CAP_COMMENTCHECKIN = 0x00001000,
    SCC_CAP_COMMENTADD = 0x00002000,
    SCC_CAP_COMMENTREMOVE = 0x00004000,
    SCC_CAP_TEXTOUT = 0x00008000,
    SCC_CAP_CREATESUBPROJECT = 0x00010000,
    SCC_CAP_GETPARENTPROJECT = 0x00020000,
    SCC_CAP_BATCH = 0x00040000,
    SCC_CAP_DIRECTORYSTATUS = 0x00080000,
    SCC_CAP_DIRECTORYDIFF = 0x00100000,
    SCC_CAP_ADD_STORELATEST = 0x00200000,
    SCC_CAP_HISTORY_MULTFILE = 0x00400000,
    SCC_CAP_IGNORECASE = 0x00800000,
    SCC_CAP_IGNORESPACE = 0x01000000,
    SCC_CAP_POPULATELIST = 0x02000000,
    SCC_CAP_COMMENTPROJECT = 0x04000000,
    SCC_CAP_MULTICHECKOUT = 0x08000000,
    SCC_CAP_DIFFALWAYS = 0x10000000,
    SCC_CAP_GET_NOUI = 0x20000000,
    SCC_CAP_REENTRANT = 0x40000000,
    // The sign bit of a 32-bit LONG: a mask that includes it reaches the host as a negative
    // number, so capabilities must be tested with &, never by comparing the mask with zero.
    SCC_CAP_SCCFILE = 0x80000000,
};

// A fixed underlying type: a host may pass a command this interface does not name.
enum SCCCOMMAND : int {
    // The values are plain numbers, not bits, and cross the binary interface, so they must stay as
    // they are. As the type can hold other int values too, a switch over it needs a default
    // branch.
    SCC_COMMAND_GET = 0,
    SCC_COMMAND_CHECKOUT = 1,
    SCC_COMMAND_CHECKIN = 2,
    SCC_COMMAND_UNCHECKOUT = 3,
    SCC_COMMAND_ADD = 4,
    SCC_COMMAND_REMOVE = 5,
    SCC_COMMAND_DIFF = 6,
    SCC_COMMAND_HISTORY = 7,
    SCC_COMMAND_RENAME = 8,
    SCC_COMMAND_PROPERTIES = 9,
    SCC_COMMAND_OPTIONS = 10,
};

// Options of several calls share this list and their values overlap: 0x02 is FILETYPE_BINARY,
// DIFF_IGNORECASE, OP_SILENTOPEN and GET_RECURSIVE. A value has a meaning only together with the
// entry point it is passed to, so options of different calls must not be mixed.
enum : LONG {
    SCC_KEEP_CHECKEDOUT = 0x1000,
    // Zero sets no bit: automatic type is recognised by the absence of TEXT and BINARY, not by a
    // mask test.
    SCC_FILETYPE_AUTO = 0x00,
    SCC_FILETYPE_TEXT = 0x01,
    SCC_FILETYPE_BINARY = 0x02,
    SCC_ADD_STORELATEST = 0x04,
    SCC_DIFF_IGNORECASE = 0x02,
    SCC_DIFF_IGNORESPACE = 0x04,
    SCC_DIFF_QD_CONTENTS = 0x10,
    SCC_DIFF_QD_CHECKSUM = 0x20,
    SCC_DIFF_QD_TIME = 0x40,
    // The three quick-diff bits together: 0x10 | 0x20 | 0x40 = 0x70. SccDiff masks with this and
    // looks for a nonzero result, so any one of the three makes the comparison silent. The ignore
    // options, 0x02 and 0x04, lie outside the mask and can be combined with it.
    SCC_DIFF_QUICK_DIFF = 0x70,
    SCC_PL_DIR = 0x1,
    SCC_OP_CREATEIFNEW = 0x1,
    SCC_OP_SILENTOPEN = 0x2,
    SCC_GET_ALL = 0x1,
    SCC_GET_RECURSIVE = 0x2,
};

enum {
    // Lengths count characters without the terminating zero, so a buffer needs one more:
    // SCC_NAME_LEN gives 32 bytes.
    SCC_NAME_LEN = 31,
    SCC_AUXLABEL_LEN = 31,
    SCC_USER_LEN = 31,
    SCC_PRJPATH_LEN = 300,
};

// The IDE's text output: the kinds of line, and what the callback answers.
enum : DWORD {
    SCC_MSG_INFO = 1,
    SCC_MSG_WARNING = 2,
    SCC_MSG_ERROR = 3,
    SCC_MSG_STATUS = 4,
    SCC_MSG_DOCANCEL = 5,  // no text: did the user cancel?
    // STARTCANCEL and STOPCANCEL enclose the stretch of work during which the user may cancel;
    // DOCANCEL asks in between.
    SCC_MSG_STARTCANCEL = 6,
    SCC_MSG_STOPCANCEL = 7,
};
enum : long {
    // Cancel is the negative answer and zero means carry on, so the callback's result must not be
    // read as a boolean success.
    SCC_MSG_RTN_CANCEL = -1,
    SCC_MSG_RTN_OK = 0,
};

using LPTEXTOUTPROC = long(SCCAPI*)(LPCSTR text, DWORD msgType);
using POPLISTFUNC = BOOL(SCCAPI*)(void* pvCallerData, BOOL bAddKeep, LONG nStatus, LPCSTR lpFileName);

// The record handed to the SccQueryInfoEx callback: nine words on the
// 32-bit system (size, 0, 1, file name, tip revision, four zeros).
struct SccQueryInfoExRecord {
    // The order and types of the fields are a binary layout shared with the host, so none may be
    // moved or dropped. The nine words make 36 bytes on a 32-bit system; with 8-byte pointers,
    // padding before fileName brings the record to 48.
    LONG size;
    LONG reserved1;
    LONG reserved2;
    LPCSTR fileName;
    LPCSTR tipRevision;
    LONG reserved5;
    LONG reserved6;
    LONG reserved7;
    LONG reserved8;
};
using QUERYINFOEXFUNC = BOOL(SCCAPI*)(void* pvCallerData, SccQueryInfoExRecord* record);

// The entry points: X(name, parameter list), in the order of the interface.
#define SCC_ENTRY_POINTS(X)                                                                                        \
    X(SccInitialize, (void** ppvContext, HWND hWnd, LPCSTR lpCallerName, LPSTR lpSccName, LPLONG lpSccCaps,        \
                      LPSTR lpAuxPathLabel, LPLONG pnCheckoutCommentLen, LPLONG pnCommentLen))                      \
    X(SccUninitialize, (void* pvContext))                                                                          \
    X(SccOpenProject, (void* pvContext, HWND hWnd, LPSTR lpUser, LPSTR lpProjName, LPCSTR lpLocalProjPath,         \
                       LPSTR lpAuxProjPath, LPCSTR lpComment, LPTEXTOUTPROC lpTextOutProc, LONG dwFlags))          \
    X(SccCloseProject, (void* pvContext))                                                                          \
    X(SccGetProjPath, (void* pvContext, HWND hWnd, LPSTR lpUser, LPSTR lpProjName, LPSTR lpLocalPath,              \
                       LPSTR lpAuxProjPath, BOOL bAllowChangePath, LPBOOL pbNew))                                  \
    X(SccCreateSubProject, (void* pvContext, HWND hWnd, LPSTR lpUser, LPCSTR lpParentProjPath,                     \
                            LPCSTR lpSubProjName, LPSTR lpAuxProjPath, LPSTR lpSubProjPath))                       \
    X(SccGetParentProjectPath, (void* pvContext, HWND hWnd, LPSTR lpUser, LPCSTR lpProjPath,                       \
                                LPSTR lpAuxProjPath, LPSTR lpParentProjPath))                                      \
    X(SccQueryInfo, (void* pvContext, LONG nFiles, LPCSTR* lpFileNames, LPLONG lpStatus))                          \
    X(SccQueryInfoEx, (void* pvContext, LONG nFiles, LPCSTR* lpFileNames, LPLONG lpStatus,                         \
                       QUERYINFOEXFUNC lpCallback, void* pvCallerData))                                            \
    X(SccDirQueryInfo, (void* pvContext, LONG nDirs, LPCSTR* lpDirNames, LPLONG lpStatus))                         \
    X(SccPopulateList, (void* pvContext, SCCCOMMAND nCommand, LONG nFiles, LPCSTR* lpFileNames,                    \
                        POPLISTFUNC pfnPopulate, void* pvCallerData, LPLONG lpStatus, LONG fOptions))              \
    X(SccGet, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LONG fOptions, void* pvOptions))      \
    X(SccCheckout, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment,                \
                    LONG fOptions, void* pvOptions))                                                               \
    X(SccUncheckout, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LONG fOptions,                 \
                      void* pvOptions))                                                                            \
    X(SccCheckin, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG fOptions,  \
                   void* pvOptions))                                                                               \
    X(SccAdd, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG* pfOptions,    \
               void* pvOptions))                                                                                   \
    X(SccRemove, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LPCSTR lpComment, LONG fOptions,   \
                  void* pvOptions))                                                                                \
    X(SccRename, (void* pvContext, HWND hWnd, LPCSTR lpFileName, LPCSTR lpNewName))                                \
    X(SccGetCommandOptions, (void* pvContext, HWND hWnd, SCCCOMMAND iCommand, void** ppvCmdOptions))               \
    X(SccDiff, (void* pvContext, HWND hWnd, LPCSTR lpFileName, LONG fOptions, void* pvOptions))                    \
    X(SccHistory, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames, LONG fOptions, void* pvOptions))  \
    X(SccProperties, (void* pvContext, HWND hWnd, LPCSTR lpFileName))                                              \
    X(SccDirDiff, (void* pvContext, HWND hWnd, LPCSTR lpDirName, LONG dwFlags, void* pvOptions))                   \
    X(SccGetEvents, (void* pvContext, LPSTR lpFileName, LPLONG lpStatus, LPLONG pnEventsRemaining))                \
    X(SccRunScc, (void* pvContext, HWND hWnd, LONG nFiles, LPCSTR* lpFileNames))                                   \
    X(SccBeginBatch, (void))                                                                                       \
    X(SccEndBatch, (void))                                                                                         \
    X(SccAddFromScc, (void* pvContext, HWND hWnd, LPLONG lpnFiles, LPCSTR** lplpFileNames))                        \
    X(SccSetOption, (void* pvContext, LONG nOption, LONG dwVal))                                                   \
    X(SccIsMultiCheckoutEnabled, (void* pvContext, LPBOOL pbMultiCheckout))                                        \
    X(SccWillCreateSccFile, (void* pvContext, LONG nFiles, LPCSTR* lpFileNames, LPBOOL pbSccFiles))

// Pointer types for hosts: SccInitializeProc and so on.
#define SCC_DECLARE_PROC(name, parameters) using name##Proc = SCCRTN(SCCAPI*) parameters;
// Each entry becomes an alias, such as SccCloseProjectProc = SCCRTN(SCCAPI*)(void* pvContext). The
// parameter list keeps its own parentheses in the table, so its commas do not split the macro
// argument, and the macro supplies the semicolon, which is why none follows here.
SCC_ENTRY_POINTS(SCC_DECLARE_PROC)
#undef SCC_DECLARE_PROC
// SccGetVersion is the one entry point whose result is a LONG, not an SCCRTN.
using SccGetVersionProc = LONG(SCCAPI*)(void);

// Declarations for the provider, which defines every one.
#define SCC_DECLARE_ENTRY(name, parameters) SCCEXPORT SCCRTN SCCAPI name parameters;
// The definitions in the provider's sources repeat neither extern "C" nor the visibility: they
// take both from these declarations. The parameter types must therefore match the table exactly. A
// definition that differs would be a separate C++ overload with a mangled name, and the name the
// host looks up would have no body. To change a signature, change the table and the definition
// together; the Proc types follow by themselves.
SCC_ENTRY_POINTS(SCC_DECLARE_ENTRY)
#undef SCC_DECLARE_ENTRY
SCCEXPORT LONG SCCAPI SccGetVersion(void);
