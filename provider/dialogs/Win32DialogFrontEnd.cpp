// The Windows front end: real modal dialogs from the templates in this
// module's resources, created without a parent window.
#include "platform/ui.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/LoginDialog.h"
#include "provider/dialogs/SecretText.h"
#include "provider/resources/LoginDialogResource.h"

#include <windows.h>

#include <string>

namespace {

std::string controlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string selectedServer(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_LOGIN_SERVER);
    LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return std::string();
    std::string text(static_cast<std::size_t>(SendMessageA(list, CB_GETLBTEXTLEN, index, 0)) + 1, '\0');
    LRESULT length = SendMessageA(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length == CB_ERR ? 0 : static_cast<std::size_t>(length));
    return text;
}

void updateOk(HWND dialog, const LoginDialog& model) { EnableWindow(GetDlgItem(dialog, IDOK), model.isOkEnabled()); }

// The list sorts its entries itself; its first entry is the one selected.
// Returns FALSE because the focus is set here.
BOOL openLoginDialog(HWND dialog, LoginDialog& model) {
    HWND list = GetDlgItem(dialog, IDC_LOGIN_SERVER);
    for (const std::string& name : model.getServerNames())
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (SendMessageA(list, CB_SETCURSEL, 0, 0) != CB_ERR) model.selectServer(selectedServer(dialog));
    SetDlgItemTextA(dialog, IDC_LOGIN_USER_NAME, model.getUserName().c_str());
    SetFocus(GetDlgItem(dialog, model.focusOnPassword() ? IDC_LOGIN_PASSWORD : IDC_LOGIN_USER_NAME));
    updateOk(dialog, model);
    return FALSE;
}

void loginCommand(HWND dialog, LoginDialog& model, int id, int notification) {
    switch (id) {
    case IDC_LOGIN_SERVER:
        if (notification == CBN_SELCHANGE) model.selectServer(selectedServer(dialog));
        break;
    case IDC_LOGIN_USER_NAME:
        if (notification == EN_CHANGE) model.setUserName(controlText(dialog, IDC_LOGIN_USER_NAME));
        break;
    case IDC_LOGIN_PASSWORD:
        if (notification == EN_CHANGE) {
            std::string password = controlText(dialog, IDC_LOGIN_PASSWORD);
            model.setPassword(password);
            wipeSecret(password);
        }
        break;
    case IDOK:
        if (model.pressOk()) EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        model.pressCancel();
        EndDialog(dialog, IDCANCEL);
        return;
    default:
        return;
    }
    updateOk(dialog, model);
}

INT_PTR CALLBACK loginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return openLoginDialog(dialog, *reinterpret_cast<LoginDialog*>(lParam));
    }
    auto* model = reinterpret_cast<LoginDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!model) return FALSE;
    if (message == WM_COMMAND) {
        loginCommand(dialog, *model, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class Win32DialogFrontEnd : public DialogFrontEnd {
public:
    // A template that cannot be shown counts as Cancel.
    void runLoginDialog(LoginDialog& dialog) override {
        if (DialogBoxParamA(static_cast<HINSTANCE>(platform::ui::thisModule()), MAKEINTRESOURCEA(IDD_LOGIN), nullptr, loginDialogProc,
                            reinterpret_cast<LPARAM>(&dialog)) != IDOK)
            dialog.pressCancel();
    }

    void showMessage(const std::string& text) override { platform::ui::messageBox(text, "ZARN-Enterprise"); }
};

}  // namespace

std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd() { return std::make_unique<Win32DialogFrontEnd>(); }
