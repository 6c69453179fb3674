// What shows the provider's dialogs: real Win32 dialogs on Windows, the
// terminal on POSIX, or a script that a test installs. The models decide
// what the controls mean; a front end only reports the user's changes and
// clicks to them.
#pragma once

#include <memory>
#include <string>

class LoginDialog;

class DialogFrontEnd {
public:
    virtual ~DialogFrontEnd() = default;

    // Shows an opened dialog modally, without a parent window, and returns
    // when it is closed; OK and Cancel have then been reported to the model.
    virtual void runLoginDialog(LoginDialog& dialog) = 0;
    // A modal message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;

    // The installed front end, otherwise the platform's.
    static DialogFrontEnd& current();
    // For tests: replaces the front end for the whole process; nullptr goes
    // back to the platform's. Not for use while a dialog is open.
    static void install(std::unique_ptr<DialogFrontEnd> frontEnd);
};

// The platform's front end; each platform's source defines it.
std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd();
