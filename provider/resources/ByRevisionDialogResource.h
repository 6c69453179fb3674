/* The by-revision dialog's template and control identifier; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_BY_REVISION 1010
#define IDC_BY_REVISION_REVISION 1000

#define IDS_BY_REVISION_CAPTION "By Revision..."
