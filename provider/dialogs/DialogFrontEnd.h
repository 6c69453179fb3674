// What shows the provider's dialogs: real Win32 dialogs on Windows, the
// terminal on POSIX, or a script that a test installs. The models decide
// what the controls mean; a front end only reports the user's changes and
// clicks to them.
#pragma once

#include <memory>
#include <string>

class LoginDialog;
class OptionsCheckInDialog;
class ApplyLabelDialog;
class OptionsGetDialog;
class OptionsCheckOutDialog;
class ByLabelDialog;
class ByRevisionDialog;
class OverWriteWorkfileDialog;
class RevisionHistoryDialog;
class AttributesDialog;
class ProjectChooserDialog;

enum class MessageButton { yes, no };

class DialogFrontEnd {
public:
    virtual ~DialogFrontEnd() = default;

    // Each shows an opened dialog modally, without a parent window, and
    // returns when it is closed; the button that closed it has then been
    // reported to the model. A dialog that cannot be shown is cancelled.
    virtual void runLoginDialog(LoginDialog& dialog) = 0;
    virtual void runOptionsCheckInDialog(OptionsCheckInDialog& dialog) = 0;
    virtual void runApplyLabelDialog(ApplyLabelDialog& dialog) = 0;
    virtual void runOptionsGetDialog(OptionsGetDialog& dialog) = 0;
    virtual void runOptionsCheckOutDialog(OptionsCheckOutDialog& dialog) = 0;
    virtual void runByLabelDialog(ByLabelDialog& dialog) = 0;
    virtual void runByRevisionDialog(ByRevisionDialog& dialog) = 0;
    virtual void runOverWriteWorkfileDialog(OverWriteWorkfileDialog& dialog) = 0;
    virtual void runRevisionHistoryDialog(RevisionHistoryDialog& dialog) = 0;
    virtual void runAttributesDialog(AttributesDialog& dialog) = 0;
    virtual void runProjectChooserDialog(ProjectChooserDialog& dialog) = 0;

    // A modal message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // A modal question with Yes and No buttons; the button pressed. One that
    // cannot be asked is answered No.
    virtual MessageButton askYesNo(const std::string& text) = 0;

    // Whether someone answers the next question, or the next overwrite
    // dialog: the user, or a script standing in for him. Otherwise it gets
    // its default (No; No Overwrite).
    enum class Prompt { question, overwrite };
    virtual bool canAsk(Prompt) const { return true; }

    // The installed front end, otherwise the platform's.
    static DialogFrontEnd& current();
    // For tests: replaces the front end for the whole process; nullptr goes
    // back to the platform's. Not for use while a dialog is open.
    static void install(std::unique_ptr<DialogFrontEnd> frontEnd);
};

// The platform's front end; each platform's source defines it.
std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd();
