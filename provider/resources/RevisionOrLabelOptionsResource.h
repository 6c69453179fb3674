/* The advanced get and check-out options dialogs' templates and their
   control identifiers; plain preprocessor definitions, read by the resource
   compiler and by C++. */
#pragma once

#define IDD_OPTIONS_GET 1006
#define IDD_OPTIONS_CHECKOUT 1007
#define IDC_SPECIFY_REVISION 1023
#define IDC_SPECIFY_LABEL 1024

#define IDS_OPTIONS_GET_CAPTION "Advanced Get Options"
#define IDS_OPTIONS_CHECKOUT_CAPTION "Advanced Checkout Options"
