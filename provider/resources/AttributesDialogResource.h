/* The attributes dialog's template, control identifiers and texts; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_ATTRIBUTES 1002
/* The control identifiers run from 1007 to 1015 without a repeat; they have to differ within this
   dialog, while other dialogs may use the same numbers. */
#define IDC_ATTRIBUTES_CHECK_LOCKS 1007
#define IDC_ATTRIBUTES_DELETE_WORKFILE 1008
#define IDC_ATTRIBUTES_EXPAND_KEYWORDS 1009
#define IDC_ATTRIBUTES_PROTECT_ARCHIVE 1010
#define IDC_ATTRIBUTES_BINARY_FILE 1011
#define IDC_ATTRIBUTES_PROTECT_WORKFILE 1012
#define IDC_ATTRIBUTES_JOURNAL_CHANGES 1013
#define IDC_ATTRIBUTES_COMPRESS_ARCHIVE 1014
#define IDC_ATTRIBUTES_COMPUTE_DELTA 1015

/* These are string literals, not string table numbers. They stand in another order than the
   controls above, so match a text to its check box by the name's ending. */
#define IDS_ATTRIBUTES_CAPTION "Modify Archive Attributes"
#define IDS_ATTRIBUTES_CHECK_LOCKS "Check Locks"
#define IDS_ATTRIBUTES_DELETE_WORKFILE "Delete Workfile"
#define IDS_ATTRIBUTES_EXPAND_KEYWORDS "Expand Keywords"
#define IDS_ATTRIBUTES_JOURNAL_CHANGES "Journal Changes"
#define IDS_ATTRIBUTES_COMPUTE_DELTA "Compute Delta"
#define IDS_ATTRIBUTES_BINARY_FILE "Binary File"
#define IDS_ATTRIBUTES_PROTECT_WORKFILE "Protect Workfile"
#define IDS_ATTRIBUTES_PROTECT_ARCHIVE "Protect ZARN archive"
#define IDS_ATTRIBUTES_COMPRESS_ARCHIVE "Compress ZARN archive"
