/*
 * Carries a login from opening to result. Opening sorts the servers and fills in defaults, the
 * front end then changes the state through the setters and ends with a button, and doModal turns
 * okPressed into its result. Either button wipes the password text; OK first leaves its digest in
 * passwordDigest. Address and port are looked up by the chosen server name.
 */
#include "provider/dialogs/LoginDialog.h"

#include "provider/config/UserFiles.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/SecretText.h"
#include "provider/dialogs/SortedList.h"

#include <cryptopp/sha.h>

#include <algorithm>

LoginDialog::LoginDialog(ServerDefinitions definitions) : definitions(std::move(definitions)) {}

LoginDialog::~LoginDialog() {
    wipeSecret(password);
    wipeSecret(passwordDigest);
}

DialogResult LoginDialog::doModal() {
    open();
    DialogFrontEnd::current().runLoginDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

void LoginDialog::open() {
    serverNames = definitions.listServerNames();
    sortAsSortedList(serverNames);
    // With no servers listed, selected is false and OK stays disabled whatever is typed. Otherwise
    // the first name after sorting is preselected, so the sort has to come first.
    selected = !serverNames.empty();
    if (selected) serverName = serverNames.front();
    setUserName(defaultLoginUserName());
    passwordFocused = !userName.empty();
}

bool LoginDialog::selectServer(std::string_view name) {
    if (std::find(serverNames.begin(), serverNames.end(), name) == serverNames.end()) return false;
    serverName = name;
    selected = true;
    return true;
}

void LoginDialog::setUserName(std::string_view text) { userName = text; }

// The old text is wiped before its memory goes back to the heap.
void LoginDialog::setPassword(std::string_view text) {
    wipeSecret(password);
    password = std::string(text);
}

bool LoginDialog::answer(const LoginAnswers& answers) {
    // An unset name counts as known and keeps the current server. An unlisted one makes known
    // false, so the test below never reaches pressOk and the password just set is wiped by
    // pressCancel.
    bool known = !answers.serverName || selectServer(*answers.serverName);
    if (answers.userName) setUserName(*answers.userName);
    setPassword(answers.password);
    if (known && answers.pressOk && pressOk()) return true;
    pressCancel();
    return false;
}

bool LoginDialog::isOkEnabled() const { return !password.empty() && !userName.empty() && selected; }

bool LoginDialog::pressOk() {
    if (!isOkEnabled()) return false;
    // The digest must be taken before the wipe below. SHA-1 gives 20 bytes, exactly the size of
    // PasswordDigest.
    CryptoPP::SHA1().CalculateDigest(passwordDigest.data(), reinterpret_cast<const CryptoPP::byte*>(password.data()),
                                     password.size());
    wipeSecret(password);
    okPressed = true;
    return true;
}

void LoginDialog::pressCancel() {
    wipeSecret(password);
    okPressed = false;
}

std::string LoginDialog::getServerAddress() const { return definitions.getServerAddress(serverName); }

int LoginDialog::getServerPort() const { return definitions.getServerPort(serverName); }
