/* The apply label dialog's template and control identifiers; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_APPLY_LABEL 1005
#define IDC_APPLY_LABEL_LABEL 1000
#define IDC_APPLY_LABEL_FOR_ALL 1023

#define IDS_APPLY_LABEL_CAPTION "Apply Label"
