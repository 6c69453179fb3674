// The login dialog's state and rules: which server, which user, and the
// password, which is kept only until OK turns it into its SHA-1 digest.
#pragma once

#include "provider/config/ServerDefinitions.h"
#include "provider/dialogs/DialogResult.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using PasswordDigest = std::array<std::uint8_t, 20>;

// A whole set of answers given at once, by a script, a file or the terminal.
struct LoginAnswers {
    std::optional<std::string> serverName;  // unset keeps the preselected entry
    std::optional<std::string> userName;    // unset keeps the default
    std::string password;
    bool pressOk = true;
};

class LoginDialog {
public:
    explicit LoginDialog(ServerDefinitions definitions);
    ~LoginDialog();
    LoginDialog(const LoginDialog&) = delete;
    LoginDialog& operator=(const LoginDialog&) = delete;

    // Opens the dialog on the platform's front end (or the one a test
    // installed) and returns how it was closed.
    DialogResult doModal();

    // Opening: the server names sorted as the system's sorted list shows
    // them, the first one selected, the default user name filled in.
    void open();

    // The changes a front end reports; each re-evaluates OK.
    // A name that is not listed changes nothing and gives false.
    bool selectServer(std::string_view name);
    void setUserName(std::string_view text);
    void setPassword(std::string_view text);

    // Applies the answers in the order a user would, then presses OK when
    // asked to. A server that is not listed, or an OK that is refused, ends
    // in Cancel: a script never logs in to a server it did not name. True
    // when OK was taken.
    bool answer(const LoginAnswers& answers);

    bool isOkEnabled() const;
    // Where opening puts the keyboard focus: the password box when a default
    // user name was filled in, otherwise the user name box.
    bool focusOnPassword() const { return passwordFocused; }

    // OK while it is enabled: the password becomes its digest and its text is
    // wiped. False (and nothing changes) while OK is disabled.
    bool pressOk();
    // Wipes the password; server and user name stay as they were.
    void pressCancel();

    const std::vector<std::string>& getServerNames() const { return serverNames; }
    const std::string& getServerName() const { return serverName; }
    const std::string& getUserName() const { return userName; }
    // Meaningful after OK.
    const PasswordDigest& getPasswordDigest() const { return passwordDigest; }

    // Read from the chosen server's definition file on every call.
    std::string getServerAddress() const;
    int getServerPort() const;

private:
    ServerDefinitions definitions;
    std::vector<std::string> serverNames;
    bool selected = false;
    bool passwordFocused = false;
    bool okPressed = false;
    std::string serverName;
    std::string userName;
    std::string password;
    PasswordDigest passwordDigest{};
};
