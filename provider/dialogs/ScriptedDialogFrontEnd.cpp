/*
 * Plays scripted answers to the login dialog and to yes/no questions, taking them from the front
 * of their queues and recording each showing.
 */
#include "provider/dialogs/ScriptedDialogFrontEnd.h"

void ScriptedDialogFrontEnd::runLoginDialog(LoginDialog& dialog) {
    // The opening state is recorded before any answer, since answering changes the user name and
    // wipes the password. okPressAccepted is filled in afterwards through the same reference.
    LoginSeen& opening = seen.emplace_back();
    opening.serverNames = dialog.getServerNames();
    opening.preselectedServer = dialog.getServerName();
    opening.defaultUserName = dialog.getUserName();
    opening.focusOnPassword = dialog.focusOnPassword();
    opening.okEnabledAtOpening = dialog.isOkEnabled();

    if (loginAnswers.empty()) {
        dialog.pressCancel();
        return;
    }
    opening.okPressAccepted = dialog.answer(loginAnswers.front());
    loginAnswers.pop_front();
}

MessageButton ScriptedDialogFrontEnd::askYesNo(const std::string& text) {
    questions.push_back(text);
    if (questionAnswers.empty()) return MessageButton::no;
    MessageButton button = questionAnswers.front();
    questionAnswers.pop_front();
    return button;
}
