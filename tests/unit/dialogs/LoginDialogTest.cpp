/*
 * Checks how the login dialog fills its boxes, when it accepts OK and what it leaves behind
 * afterwards. Each test builds an installation whose server definitions feed the dialog, and most
 * set ZARN_ID first, because opening takes the default user name from it. All but the last test
 * call open, the setters and pressOk directly and look at the state in between. The last one
 * queues answers in the scripted front end, runs doModal, and compares the results with what the
 * front end recorded.
 */
#include "provider/dialogs/LoginDialog.h"

#include "tests/unit/dialogs/Installation.h"
#include "tests/unit/dialogs/InstalledScript.h"

TEST(LoginDialog, OpensWithTheServersSortedTheFirstSelectedAndTheDefaultUser) {
    Installation installation({"beta", "Alpha", "gamma", "Delta"});
    ScopedVariable id("ZARN_ID", "joe");
    LoginDialog dialog(installation.definitions());
    // Both names stay empty until open fills them from the definitions and ZARN_ID.
    EXPECT_EQ(dialog.getServerName(), "");
    EXPECT_EQ(dialog.getUserName(), "");
    dialog.open();
    // The sort ignores case; by character code "Delta" would come before "beta".
    EXPECT_EQ(dialog.getServerNames(), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    EXPECT_EQ(dialog.getServerName(), "Alpha");
    EXPECT_EQ(dialog.getUserName(), "joe");
    // The focus goes to the password because ZARN_ID has already filled the user name.
    EXPECT_TRUE(dialog.focusOnPassword());
    EXPECT_FALSE(dialog.isOkEnabled());
}

TEST(LoginDialog, WithAnEmptyZarnIdTheUserNameBoxStartsEmptyAndHasTheFocus) {
    Installation installation({"Main"});
    ScopedVariable id("ZARN_ID", "");
    LoginDialog dialog(installation.definitions());
    dialog.open();
    EXPECT_EQ(dialog.getUserName(), "");
    EXPECT_FALSE(dialog.focusOnPassword());
}

TEST(LoginDialog, OkNeedsASelectedServerAUserNameAndAPassword) {
    Installation installation({"Main"});
    ScopedVariable id("ZARN_ID", "");
    LoginDialog dialog(installation.definitions());
    dialog.open();
    // The steps build on one dialog, so each row changes one box and keeps the other. A single
    // blank counts as a password, as the last row shows.
    struct Step {
        const char* what;
        void (LoginDialog::*change)(std::string_view);
        const char* text;
        bool okEnabled;
    } steps[] = {
        {"password only", &LoginDialog::setPassword, "pw", false},
        {"user name too", &LoginDialog::setUserName, "joe", true},
        {"user name deleted", &LoginDialog::setUserName, "", false},
        {"user name again", &LoginDialog::setUserName, "j", true},
        {"password deleted", &LoginDialog::setPassword, "", false},
        {"password again", &LoginDialog::setPassword, " ", true},
    };
    for (const Step& step : steps) {
        (dialog.*step.change)(step.text);
        EXPECT_EQ(dialog.isOkEnabled(), step.okEnabled) << step.what;
    }
    // Server names match by exact case. The refused call leaves "Main" selected and OK enabled.
    EXPECT_FALSE(dialog.selectServer("main"));
    EXPECT_EQ(dialog.getServerName(), "Main");
    EXPECT_TRUE(dialog.isOkEnabled());
}

TEST(LoginDialog, WithoutServerDefinitionsOkCanNeverBePressed) {
    Installation installation({});
    LoginDialog dialog(installation.definitions());
    dialog.open();
    dialog.setUserName("joe");
    dialog.setPassword("abc");
    EXPECT_TRUE(dialog.getServerNames().empty());
    EXPECT_EQ(dialog.getServerName(), "");
    EXPECT_FALSE(dialog.isOkEnabled());
    EXPECT_FALSE(dialog.pressOk());
}

TEST(LoginDialog, OkLeavesServerUserAndDigestAndWipesThePassword) {
    Installation installation({"Alpha", "beta"});
    ScopedVariable id("ZARN_ID", "joe");
    LoginDialog dialog(installation.definitions());
    dialog.open();
    dialog.selectServer("beta");
    dialog.setPassword("abc");
    ASSERT_TRUE(dialog.pressOk());
    EXPECT_EQ(dialog.getServerName(), "beta");
    EXPECT_EQ(dialog.getUserName(), "joe");
    EXPECT_EQ(dialog.getPasswordDigest(), abcDigest);
    // Server, user name and digest outlive the press, but the emptied password box turns OK off
    // again.
    EXPECT_FALSE(dialog.isOkEnabled()) << "the password text is gone";
    EXPECT_EQ(dialog.getServerAddress(), "beta.example.org");
    EXPECT_EQ(dialog.getServerPort(), 9889);
}

TEST(LoginDialog, ShowsOnTheInstalledFrontEndAndReportsOkOrCancel) {
    Installation installation({"beta", "Alpha"});
    ScopedVariable id("ZARN_ID", "joe");
    InstalledScript installed;
    ScriptedDialogFrontEnd* scripted = installed.frontEnd;
    // Without a value, a box keeps what opening put there, here "Alpha" and "joe".
    scripted->addLoginAnswers({std::nullopt, std::nullopt, "abc", true});
    scripted->addLoginAnswers({"beta", "ann", "secret", false});
    // An empty string, unlike a missing value, deletes the default "joe". The OK press is then
    // refused and the run ends as a cancel.
    scripted->addLoginAnswers({std::nullopt, "", "abc", true});
    // "gamma" is not listed, so this run is cancelled although a user name and password are given,
    // and "Alpha" stays selected.
    scripted->addLoginAnswers({"gamma", "ann", "abc", true});

    LoginDialog first(installation.definitions());
    EXPECT_EQ(first.doModal(), DialogResult::ok);
    EXPECT_EQ(first.getServerName(), "Alpha");
    EXPECT_EQ(first.getUserName(), "joe");
    EXPECT_EQ(first.getPasswordDigest(), abcDigest);

    LoginDialog cancelled(installation.definitions());
    EXPECT_EQ(cancelled.doModal(), DialogResult::cancel);
    EXPECT_EQ(cancelled.getServerName(), "beta");
    EXPECT_EQ(cancelled.getUserName(), "ann");
    EXPECT_FALSE(cancelled.isOkEnabled()) << "the password text is gone";

    LoginDialog refused(installation.definitions());  // OK is disabled without a user name
    EXPECT_EQ(refused.doModal(), DialogResult::cancel);

    LoginDialog unknownServer(installation.definitions());
    EXPECT_EQ(unknownServer.doModal(), DialogResult::cancel);
    EXPECT_EQ(unknownServer.getServerName(), "Alpha");

    // The four queued answers are used up. A run without an answer cancels, yet still counts among
    // the five recorded logins.
    LoginDialog unanswered(installation.definitions());
    EXPECT_EQ(unanswered.doModal(), DialogResult::cancel);

    const auto& seen = scripted->loginsSeen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].serverNames, (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(seen[0].preselectedServer, "Alpha");
    EXPECT_EQ(seen[0].defaultUserName, "joe");
    EXPECT_TRUE(seen[0].focusOnPassword);
    EXPECT_FALSE(seen[0].okEnabledAtOpening);
    EXPECT_TRUE(seen[0].okPressAccepted);
    // Not accepted for different reasons: the second script never presses OK, the third presses it
    // while it is disabled.
    EXPECT_FALSE(seen[1].okPressAccepted);
    EXPECT_FALSE(seen[2].okPressAccepted);
}
