/* Resource identifiers and the texts the resource script compiles in; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDS_SOCKETS_FAILED 101
#define IDS_SOCKETS_FAILED_TEXT \
    "ZARN-Enterprise could not start Windows Sockets 2. The source-control provider is not available."

#define ZARN_VERSION_WORDS 2, 1, 16, 0
#define ZARN_VERSION_TEXT "2.1.16"

/* The check box of the label dialogs. */
#define IDS_USE_FOR_ALL_FILES "Use this selection for all files."
