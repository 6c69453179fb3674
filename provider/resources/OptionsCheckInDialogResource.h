/* The check-in options dialog's template and control identifier; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_OPTIONS_CHECKIN 1004
#define IDC_OPTIONS_APPLY_LABEL 1022

#define IDS_OPTIONS_CHECKIN_CAPTION "Checkin Options"
