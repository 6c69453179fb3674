/* The by-label dialog's template and control identifiers; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_BY_LABEL 1009
#define IDC_BY_LABEL_LABEL 1000
#define IDC_BY_LABEL_FOR_ALL 1023

#define IDS_BY_LABEL_CAPTION "By Label..."
