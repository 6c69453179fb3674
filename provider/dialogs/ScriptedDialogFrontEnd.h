// The test double of the dialog front ends: each dialog shown takes the next
// scripted answer and records what the user would have seen.
#pragma once

#include "provider/dialogs/ApplyLabelDialog.h"
#include "provider/dialogs/AttributesDialog.h"
#include "provider/dialogs/ByLabelDialog.h"
#include "provider/dialogs/ByRevisionDialog.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/LoginDialog.h"
#include "provider/dialogs/OptionsCheckInDialog.h"
#include "provider/dialogs/OptionsCheckOutDialog.h"
#include "provider/dialogs/OptionsGetDialog.h"
#include "provider/dialogs/OverWriteWorkfileDialog.h"
#include "provider/dialogs/ProjectChooserDialog.h"
#include "provider/dialogs/RevisionHistoryDialog.h"

#include <deque>
#include <string>
#include <vector>

// The answers for one kind of dialog, used in order; a dialog shown with no
// answer left gets the default answers, which cancel it. Each showing is
// kept as a copy of the dialog as it opened.
template <class Dialog, class Answers>
class DialogScript {
public:
    void add(Answers answers) { answers_.push_back(std::move(answers)); }
    bool hasAnswers() const { return !answers_.empty(); }
    const std::vector<Dialog>& seen() const { return seen_; }

    void run(Dialog& dialog) {
        seen_.push_back(dialog);
        Answers next{};
        if (!answers_.empty()) {
            next = std::move(answers_.front());
            answers_.pop_front();
        }
        dialog.answer(next);
    }

private:
    std::deque<Answers> answers_;
    std::vector<Dialog> seen_;
};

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

    DialogScript<OptionsCheckInDialog, OptionsCheckInAnswers> optionsCheckIn;
    DialogScript<ApplyLabelDialog, ApplyLabelAnswers> applyLabel;
    DialogScript<OptionsGetDialog, RevisionOrLabelAnswers> optionsGet;
    DialogScript<OptionsCheckOutDialog, RevisionOrLabelAnswers> optionsCheckOut;
    DialogScript<ByLabelDialog, ByLabelAnswers> byLabel;
    DialogScript<ByRevisionDialog, ByRevisionAnswers> byRevision;
    // No answer left: No Overwrite.
    DialogScript<OverWriteWorkfileDialog, OverwriteAnswers> overwrite;
    // No answer left: closed at once.
    DialogScript<RevisionHistoryDialog, RevisionHistoryAnswers> history;
    DialogScript<ProjectChooserDialog, ProjectChooserAnswers> projectChooser;

    void runOptionsCheckInDialog(OptionsCheckInDialog& dialog) override { optionsCheckIn.run(dialog); }
    void runApplyLabelDialog(ApplyLabelDialog& dialog) override { applyLabel.run(dialog); }
    void runOptionsGetDialog(OptionsGetDialog& dialog) override { optionsGet.run(dialog); }
    void runOptionsCheckOutDialog(OptionsCheckOutDialog& dialog) override { optionsCheckOut.run(dialog); }
    void runByLabelDialog(ByLabelDialog& dialog) override { byLabel.run(dialog); }
    void runByRevisionDialog(ByRevisionDialog& dialog) override { byRevision.run(dialog); }
    void runOverWriteWorkfileDialog(OverWriteWorkfileDialog& dialog) override { overwrite.run(dialog); }
    void runRevisionHistoryDialog(RevisionHistoryDialog& dialog) override { history.run(dialog); }
    void runProjectChooserDialog(ProjectChooserDialog& dialog) override { projectChooser.run(dialog); }

    // Nothing to answer: each showing is kept as the dialog opened.
    void runAttributesDialog(AttributesDialog& dialog) override { attributes.push_back(dialog); }
    const std::vector<AttributesDialog>& attributesSeen() const { return attributes; }

    void showMessage(const std::string& text) override { messages.push_back(text); }
    // The texts of the message boxes shown, in order.
    const std::vector<std::string>& messagesShown() const { return messages; }

    // Questions take these buttons in order; with none left, No.
    void addQuestionAnswer(MessageButton button) { questionAnswers.push_back(button); }
    MessageButton askYesNo(const std::string& text) override;
    bool canAsk(Prompt prompt) const override {
        return prompt == Prompt::question ? !questionAnswers.empty() : overwrite.hasAnswers();
    }
    const std::vector<std::string>& questionsAsked() const { return questions; }

private:
    std::deque<LoginAnswers> loginAnswers;
    std::vector<LoginSeen> seen;
    std::vector<AttributesDialog> attributes;
    std::vector<std::string> messages;
    std::deque<MessageButton> questionAnswers;
    std::vector<std::string> questions;
};
