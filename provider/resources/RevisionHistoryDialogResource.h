/* The revision history dialog's template, control identifiers and texts;
   plain preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_REVISION_HISTORY 1003
#define IDC_HISTORY_COMPARE 1019
#define IDC_HISTORY_REVISIONS 1020
#define IDC_HISTORY_DESCRIPTION 1021

#define IDS_HISTORY_CAPTION "File History"
#define IDS_HISTORY_COMPARE_WORKFILE "Compare to workfile"
#define IDS_HISTORY_COMPARE_REVISIONS "Compare revisions"
