// The test double of the dialog front ends: each login dialog shown takes
// the next scripted answer and records what the user would have seen.
#pragma once

#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/LoginDialog.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedDialogFrontEnd : public DialogFrontEnd {
public:
    // What one showing of the login dialog offered.
    struct LoginSeen {
        std::vector<std::string> serverNames;
        std::string preselectedServer;
        std::string defaultUserName;
        bool focusOnPassword = false;
        bool okEnabledAtOpening = false;
        bool okPressAccepted = false;
    };

    void addLoginAnswers(LoginAnswers answers) { loginAnswers.push_back(std::move(answers)); }

    // A dialog shown with no answer left is cancelled.
    void runLoginDialog(LoginDialog& dialog) override;

    const std::vector<LoginSeen>& loginsSeen() const { return seen; }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    // The texts of the message boxes shown, in order.
    const std::vector<std::string>& messagesShown() const { return messages; }

private:
    std::deque<LoginAnswers> loginAnswers;
    std::vector<LoginSeen> seen;
    std::vector<std::string> messages;
};
