/* The login dialog's template and control identifiers; plain preprocessor
   definitions, read by the resource compiler and by C++. */
#pragma once

#define IDD_LOGIN 1000
#define IDC_LOGIN_SERVER 1000
#define IDC_LOGIN_USER_NAME 1001
#define IDC_LOGIN_PASSWORD 1002

#define IDS_LOGIN_CAPTION "Login to ZARN-Enterprise server"
