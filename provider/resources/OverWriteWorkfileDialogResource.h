/* The overwrite workfile dialog's template and control identifiers; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_OVERWRITE_WORKFILE 1001
#define IDC_OVERWRITE_WORKFILE_NAME 1004
#define IDC_OVERWRITE_DONT_ASK_AGAIN 1005
#define IDC_OVERWRITE_COMPARE 1006

#define IDS_OVERWRITE_CAPTION "Overwrite Workfile"
