/* The project chooser's template and control identifiers; plain
   preprocessor definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_PROJECT_CHOOSER 1011
#define IDC_PROJECT_CHOOSER_FOLDER 1000
#define IDC_PROJECT_CHOOSER_PROJECT 1001
#define IDC_PROJECT_CHOOSER_VIEW 1002
#define IDC_PROJECT_CHOOSER_NOTE 1003

#define IDS_PROJECT_CHOOSER_CAPTION "Choose Project"
