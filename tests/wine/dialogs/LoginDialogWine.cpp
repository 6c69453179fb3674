// The real login dialog under Wine, driven the way UI automation drives it:
// a second thread finds the window by its caption, types into the controls
// by id and clicks buttons by id, while the main thread shows the dialog
// through the provider's own front end. Prints "PASS" or the failures.
#include "platform/sync.h"
#include "provider/config/ServerDefinitions.h"
#include "provider/dialogs/LoginDialog.h"
#include "provider/resources/LoginDialogResource.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> failures;

void check(bool condition, const std::string& what) {
    if (!condition) failures.push_back(what);
}

HWND findDialog() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (HWND window = FindWindowA(nullptr, IDS_LOGIN_CAPTION)) return window;
        Sleep(50);
    }
    return nullptr;
}

std::string listEntry(HWND dialog, int index) {
    char text[256] = {};
    SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

bool okEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }

void type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

void click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// With ZARN_SCREENSHOT_READY set, the driver creates that file once the dialog
// shows a filled-in state and waits until the file is gone again.
void pauseForScreenshot() {
    char marker[MAX_PATH];
    if (!GetEnvironmentVariableA("ZARN_SCREENSHOT_READY", marker, sizeof marker)) return;
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    for (int attempt = 0; attempt < 600 && GetFileAttributesA(marker) != INVALID_FILE_ATTRIBUTES; ++attempt) Sleep(50);
}

// First showing: the list, the OK rule, then OK.
void driveToOk() {
    HWND dialog = findDialog();
    check(dialog != nullptr, "first showing: no window captioned '" IDS_LOGIN_CAPTION "'");
    if (!dialog) return;
    check(SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_GETCOUNT, 0, 0) == 2, "two servers listed");
    check(listEntry(dialog, 0) == "Alpha" && listEntry(dialog, 1) == "beta", "servers listed as Alpha, beta");
    check(SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_GETCURSEL, 0, 0) == 0, "Alpha preselected");
    check(!okEnabled(dialog), "OK disabled at opening");
    type(dialog, IDC_LOGIN_USER_NAME, "joe");
    check(!okEnabled(dialog), "OK disabled with a user name alone");
    type(dialog, IDC_LOGIN_PASSWORD, "abc");
    check(okEnabled(dialog), "OK enabled with user name and password");
    type(dialog, IDC_LOGIN_USER_NAME, "");
    check(!okEnabled(dialog), "OK disabled again when the user name is deleted");
    type(dialog, IDC_LOGIN_USER_NAME, "joe");
    check(okEnabled(dialog), "OK enabled when the user name is back");
    pauseForScreenshot();
    click(dialog, IDOK);
}

// Second showing: another server chosen, then Cancel.
void driveToCancel() {
    HWND dialog = findDialog();
    check(dialog != nullptr, "second showing: no window");
    if (!dialog) return;
    SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_SETCURSEL, 1, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LOGIN_SERVER, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_LOGIN_SERVER)));
    type(dialog, IDC_LOGIN_PASSWORD, "abc");
    click(dialog, IDCANCEL);
}

void writeFile(const std::string& path, const char* text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// argv[1]: an empty folder (Windows form, ending with a backslash) to install
// the server definitions in.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::puts("usage: login_dialog_wine FOLDER\\");
        return 2;
    }
    std::string directory = argv[1];
    CreateDirectoryA((directory + "zarnProjectProperties").c_str(), nullptr);
    writeFile(directory + "zarnProjectProperties\\zarn.servername.beta.properties",
              "ZARN_SERVER_IP_ADDRESS=beta.example.org\r\nZARN_IDE_PORT=9889\r\n");
    writeFile(directory + "zarnProjectProperties\\zarn.servername.Alpha.properties",
              "ZARN_SERVER_IP_ADDRESS=alpha.example.org\r\nZARN_IDE_PORT=7001\r\n");
    SetEnvironmentVariableA("ZARN_ID", "");

    {
        platform::Thread driver;
        driver.start(driveToOk);
        LoginDialog dialog{ServerDefinitions(directory)};
        DialogResult result = dialog.doModal();
        driver.join();
        check(result == DialogResult::ok, "OK reported as OK");
        check(dialog.getServerName() == "Alpha" && dialog.getUserName() == "joe", "server Alpha, user joe after OK");
        check(dialog.getPasswordDigest() == PasswordDigest{0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                                           0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d},
              "the digest of the typed password");
        check(dialog.getServerAddress() == "alpha.example.org" && dialog.getServerPort() == 7001,
              "Alpha's address and port");
    }
    {
        platform::Thread driver;
        driver.start(driveToCancel);
        LoginDialog dialog{ServerDefinitions(directory)};
        DialogResult result = dialog.doModal();
        driver.join();
        check(result == DialogResult::cancel, "Cancel reported as Cancel");
        check(dialog.getServerName() == "beta", "the chosen server stays after Cancel");
    }

    for (const std::string& failure : failures) std::printf("FAIL: %s\n", failure.c_str());
    if (failures.empty()) std::puts("PASS");
    return failures.empty() ? 0 : 1;
}
