// The POSIX front end: dialogs as prompts on the controlling terminal. With
// no terminal (a script, a service), the answers come from files:
//
// - the login dialog's from the file that ZARN_LOGIN_ANSWERS names, three
//   lines: server name, user name, password (an empty server or user line
//   keeps the preselected server or the default user);
// - every other dialog's and question's from the properties file that
//   ZARN_DIALOG_ANSWERS names, read again at each showing ("key=value"
//   lines ended by LF or CR LF, a backslash escapes; values ignore letter
//   case except texts):
//
//     OptionsCheckIn.ApplyLabel=Yes|No        OptionsCheckIn.Button=OK|Cancel
//     ApplyLabel.Label=TEXT                   ApplyLabel.UseForAllFiles=Yes|No
//     ApplyLabel.Button=OK|Cancel
//     OptionsGet.Specify=Revision|Label|Neither   OptionsGet.Button=OK|Cancel
//     OptionsCheckOut.Specify=Revision|Label|Neither  OptionsCheckOut.Button=OK|Cancel
//     ByLabel.Label=TEXT    ByLabel.UseForAllFiles=Yes|No    ByLabel.Button=OK|Cancel
//     ByRevision.Revision=TEXT                ByRevision.Button=OK|Cancel
//     OverWriteWorkfile.Compare=Yes|No        OverWriteWorkfile.DontAskAgain=Yes|No
//     OverWriteWorkfile.Button=Overwrite|No Overwrite
//     RevisionHistory.Compare=REV[ REV][,REV[ REV]]...  (each group selected, then compared)
//     ProjectChooser.Project=TEXT  ProjectChooser.View=TEXT  ProjectChooser.Button=OK|Cancel
//     Question.Answer=Yes|No
//
//   A missing key leaves its control as it opened; a missing button, like a
//   missing file, cancels (No Overwrite, No).
//
// Without a terminal and without the file, every dialog is cancelled; what
// the history and attributes dialogs show is written to standard output.
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "provider/config/PropertyFile.h"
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
#include "provider/dialogs/SecretText.h"
#include "provider/resources/ApplyLabelDialogResource.h"
#include "provider/resources/AttributesDialogResource.h"
#include "provider/resources/ByLabelDialogResource.h"
#include "provider/resources/ByRevisionDialogResource.h"
#include "provider/resources/LoginDialogResource.h"
#include "provider/resources/OptionsCheckInDialogResource.h"
#include "provider/resources/OverWriteWorkfileDialogResource.h"
#include "provider/resources/ProjectChooserDialogResource.h"
#include "provider/resources/RevisionOrLabelOptionsResource.h"
#include "provider/resources/resource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Terminal {
public:
    Terminal() : fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd >= 0) ::close(fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool available() const { return fd >= 0; }

    void write(std::string_view text) {
        while (!text.empty()) {
            ssize_t count = ::write(fd, text.data(), text.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    bool ask(std::string_view prompt, std::string& line) {
        write(prompt);
        return readLine(line);
    }

    // One line without its line end; false at end of input.
    bool readLine(std::string& line) {
        line.clear();
        for (;;) {
            char c;
            ssize_t count = ::read(fd, &c, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return !line.empty();
            if (c == '\n') break;
            line += c;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    // A line read with echo off; the line feed the user types is still shown.
    // Echo goes off before the prompt appears, so nothing typed after the
    // prompt is shown; what was typed ahead of it is discarded. False, with
    // nothing read, where echo cannot be turned off.
    bool readSecretLine(std::string_view prompt, std::string& line) {
        line.clear();
        termios saved{};
        if (::tcgetattr(fd, &saved) != 0) return false;
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        if (::tcsetattr(fd, TCSAFLUSH, &silent) != 0) return false;
        write(prompt);
        bool read = readLine(line);
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        return read;
    }

    // Numbered from 1, one entry a line.
    void list(const std::vector<std::string>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) write("  " + std::to_string(i + 1) + "  " + entries[i] + "\n");
    }

    // An entry by its list number or its text; an empty line takes `preset`
    // (none: nothing chosen). Asks again for what is not listed. Nothing at
    // end of input.
    std::optional<std::string> choose(const std::string& prompt, const std::vector<std::string>& entries,
                                      const std::string& what, const std::optional<std::string>& preset) {
        std::string line;
        for (;;) {
            if (!ask(prompt + (preset ? " [" + *preset + "]: " : ": "), line)) return std::nullopt;
            if (line.empty()) return preset;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (line == entries[i] || line == std::to_string(i + 1)) return entries[i];
            write("There is no " + what + " '" + line + "'.\n");
        }
    }

    // y or n, letter case ignored; an empty line keeps `current`. Nothing at
    // end of input.
    std::optional<bool> yesNo(const std::string& prompt, bool current) {
        std::string line;
        for (;;) {
            if (!ask(prompt + (current ? " [Y/n]: " : " [y/N]: "), line)) return std::nullopt;
            if (line.empty()) return current;
            std::string answer = platform::text::lowerCase(line);
            if (answer == "y" || answer == "yes") return true;
            if (answer == "n" || answer == "no") return false;
            write("Please answer y or n.\n");
        }
    }

private:
    int fd;
};

void promptLogin(Terminal& terminal, LoginDialog& dialog) {
    terminal.write(IDS_LOGIN_CAPTION "\n");
    const auto& names = dialog.getServerNames();
    if (names.empty()) {
        terminal.write("No server definitions are installed.\n");
        dialog.pressCancel();
        return;
    }
    terminal.list(names);
    LoginAnswers answers;
    std::string userName;
    answers.serverName = terminal.choose("Login to Server", names, "server", dialog.getServerName());
    answers.pressOk = answers.serverName && terminal.ask("User name [" + dialog.getUserName() + "]: ", userName) &&
                      terminal.readSecretLine("Password: ", answers.password);
    if (!userName.empty()) answers.userName = userName;
    if (!dialog.answer(answers)) terminal.write("Login cancelled.\n");
    wipeSecret(answers.password);
}

// Three lines: server name, user name, password; an empty server or user
// line keeps the preselected server or the default user.
void answerLoginFromFile(const std::string& fileName, LoginDialog& dialog) {
    auto contents = platform::files::readFile(fileName);
    if (!contents) {
        dialog.pressCancel();
        return;
    }
    std::string lines[3];
    std::size_t start = 0;
    for (std::string& line : lines) {
        if (start > contents->size()) break;
        std::size_t end = contents->find('\n', start);
        if (end == std::string::npos) end = contents->size();
        line = contents->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
    }
    LoginAnswers answers;
    if (!lines[0].empty()) answers.serverName = lines[0];
    if (!lines[1].empty()) answers.userName = lines[1];
    answers.password = std::move(lines[2]);
    dialog.answer(answers);
    wipeSecret(answers.password);
    wipeSecret(*contents);
}

// The answers of ZARN_DIALOG_ANSWERS, as one dialog reads them.
class DialogAnswers {
public:
    explicit DialogAnswers(const char* dialogName) : prefix(std::string(dialogName) + ".") {}

    std::string text(const char* key) const { return file.getProperty(prefix + key); }
    bool has(const char* key) const { return file.hasProperty(prefix + key); }
    bool is(const char* key, std::string_view value) const {
        return has(key) && platform::text::equalIgnoringCase(text(key), value);
    }
    // Unset unless the key says Yes or No.
    std::optional<bool> yesNo(const char* key) const {
        if (is(key, "Yes")) return true;
        if (is(key, "No")) return false;
        return std::nullopt;
    }
    bool yes(const char* key) const { return yesNo(key).value_or(false); }

private:
    // The front end has no log: lines that cannot be read are skipped.
    static PropertyFile read() {
        std::string fileName = platform::environment::variable("ZARN_DIALOG_ANSWERS").value_or(std::string());
        return PropertyFile(fileName, platform::files::readFile(fileName).value_or(std::string()));
    }

    std::string prefix;
    PropertyFile file = read();
};

std::optional<RevisionOrLabelAnswers::Specify> specifyFrom(const DialogAnswers& file) {
    using Specify = RevisionOrLabelAnswers::Specify;
    if (file.is("Specify", "Revision")) return Specify::revision;
    if (file.is("Specify", "Label")) return Specify::label;
    if (file.is("Specify", "Neither")) return Specify::neither;
    return std::nullopt;
}

OptionsCheckInAnswers optionsCheckInFromFile() {
    DialogAnswers file("OptionsCheckIn");
    return {file.yesNo("ApplyLabel"), file.is("Button", "OK")};
}

ApplyLabelAnswers applyLabelFromFile() {
    DialogAnswers file("ApplyLabel");
    return {file.text("Label"), file.yes("UseForAllFiles"), file.is("Button", "OK")};
}

RevisionOrLabelAnswers optionsFromFile(const char* dialogName) {
    DialogAnswers file(dialogName);
    return {specifyFrom(file), file.is("Button", "OK")};
}

ByLabelAnswers byLabelFromFile() {
    DialogAnswers file("ByLabel");
    return {file.text("Label"), file.yes("UseForAllFiles"), file.is("Button", "OK")};
}

ByRevisionAnswers byRevisionFromFile() {
    DialogAnswers file("ByRevision");
    return {file.text("Revision"), file.is("Button", "OK")};
}

OverwriteAnswers overwriteFromFile() {
    DialogAnswers file("OverWriteWorkfile");
    return {file.yes("Compare"), file.yes("DontAskAgain"), file.is("Button", "Overwrite")};
}

RevisionHistoryAnswers historyFromFile() {
    RevisionHistoryAnswers answers;
    std::istringstream groups(DialogAnswers("RevisionHistory").text("Compare"));
    for (std::string group; std::getline(groups, group, ',');) {
        std::istringstream words(group);
        std::vector<std::string> revisions;
        for (std::string revision; words >> revision;) revisions.push_back(revision);
        if (!revisions.empty()) answers.compares.push_back(std::move(revisions));
    }
    return answers;
}

ProjectChooserAnswers projectChooserFromFile() {
    DialogAnswers file("ProjectChooser");
    ProjectChooserAnswers answers;
    if (file.has("Project")) answers.project = file.text("Project");
    if (file.has("View")) answers.view = file.text("View");
    answers.pressOk = file.is("Button", "OK");
    return answers;
}

OptionsCheckInAnswers promptOptionsCheckIn(Terminal& terminal, const OptionsCheckInDialog& dialog) {
    terminal.write(IDS_OPTIONS_CHECKIN_CAPTION "\n");
    auto applyLabel = terminal.yesNo("Apply Label", dialog.getApplyLabel());
    return {applyLabel, applyLabel.has_value()};
}

ApplyLabelAnswers promptApplyLabel(Terminal& terminal, const ApplyLabelDialog& dialog) {
    terminal.write(IDS_APPLY_LABEL_CAPTION "\n");
    for (const std::string& label : dialog.getLabels()) terminal.write("  " + label + "\n");
    ApplyLabelAnswers answers;
    if (!terminal.ask("Define Label: ", answers.label) || answers.label.empty()) return {};
    auto forAll = terminal.yesNo(IDS_USE_FOR_ALL_FILES, false);
    answers.useForAllFiles = forAll.value_or(false);
    answers.pressOk = forAll.has_value();
    return answers;
}

RevisionOrLabelAnswers promptOptions(Terminal& terminal, const RevisionOrLabelOptions& dialog, const char* caption) {
    using Specify = RevisionOrLabelAnswers::Specify;
    const std::vector<std::string> choices{"Specify Revision", "Specify Label", "Neither"};
    const Specify meanings[] = {Specify::revision, Specify::label, Specify::neither};
    terminal.write(std::string(caption) + "\n");
    terminal.list(choices);
    std::size_t current = dialog.getSpecifyRevision() ? 0 : dialog.getSpecifyLabel() ? 1 : 2;
    auto choice = terminal.choose("Choice", choices, "choice", choices[current]);
    if (!choice) return {};
    auto position = std::find(choices.begin(), choices.end(), *choice) - choices.begin();
    return {meanings[position], true};
}

ByLabelAnswers promptByLabel(Terminal& terminal, const ByLabelDialog& dialog) {
    terminal.write(IDS_BY_LABEL_CAPTION "\n");
    if (dialog.getLabels().empty()) {
        terminal.write("There are no labels.\n");
        return {};
    }
    terminal.list(dialog.getLabels());
    auto label = terminal.choose("Select Label", dialog.getLabels(), "label", std::nullopt);
    if (!label) return {};
    std::optional<bool> forAll = false;
    if (dialog.isUseForAllFilesShown()) forAll = terminal.yesNo(IDS_USE_FOR_ALL_FILES, false);
    return {*label, forAll.value_or(false), forAll.has_value()};
}

ByRevisionAnswers promptByRevision(Terminal& terminal, const ByRevisionDialog& dialog) {
    terminal.write(IDS_BY_REVISION_CAPTION "\n");
    if (dialog.getRevisions().empty()) {
        terminal.write("There are no revisions.\n");
        return {};
    }
    terminal.list(dialog.getRevisions());
    auto revision = terminal.choose("Select Revision", dialog.getRevisions(), "revision", std::nullopt);
    return {revision.value_or(std::string()), revision.has_value()};
}

// Compare runs at once and asks again; end of input is No Overwrite.
void promptOverwrite(Terminal& terminal, OverWriteWorkfileDialog& dialog) {
    terminal.write(IDS_OVERWRITE_CAPTION "\nOverwrite and lose any changes to:\n  " + dialog.getWorkfileName() + "\n");
    std::vector<std::string> choices{"Overwrite", "No Overwrite"};
    if (dialog.canCompare()) choices.push_back("Compare");
    terminal.list(choices);
    std::optional<std::string> choice;
    while ((choice = terminal.choose("Choice", choices, "choice", choices[1])) == "Compare") dialog.pressCompare();
    std::optional<bool> dontAskAgain;
    if (choice) dontAskAgain = terminal.yesNo("Don't ask again", false);
    dialog.answer({false, dontAskAgain.value_or(false), dontAskAgain && *choice == choices[0]});
}

// What the history dialog shows: its caption, and its revisions numbered from 1.
std::string historyText(const RevisionHistoryDialog& dialog) {
    std::string text = dialog.getCaption() + "\n";
    const auto& entries = dialog.getEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += "  " + std::to_string(i + 1) + "  " + entries[i].revision + "  " + entries[i].description + "\n";
    return text;
}

// What the attributes dialog shows: its caption, and each box checked or not.
std::string attributesText(const AttributesDialog& dialog) {
    std::string text = dialog.getCaption() + "\n";
    for (std::size_t i = 0; i < AttributesDialog::boxes.size(); ++i)
        text += std::string(dialog.isChecked(i) ? "  [x] " : "  [ ] ") + AttributesDialog::boxes[i].caption + "\n";
    return text;
}

// Without a terminal, what a dialog shows goes to standard output, for
// whoever runs the script to read.
void writeToStandardOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Each line one or two list numbers to compare; an empty line closes.
void promptHistory(Terminal& terminal, RevisionHistoryDialog& dialog) {
    terminal.write(historyText(dialog));
    const auto& entries = dialog.getEntries();
    std::string line;
    while (!entries.empty() && terminal.ask("Compare (one or two numbers, Enter closes): ", line) && !line.empty()) {
        std::istringstream words(line);
        std::vector<std::size_t> positions;
        bool valid = true;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            unsigned long number = std::strtoul(word.c_str(), &end, 10);
            valid = valid && *end == '\0' && number >= 1;
            positions.push_back(number - 1);
        }
        if (!valid || !dialog.select(positions) || !dialog.pressCompare())
            terminal.write("Give one or two numbers of the list.\n");
    }
}

// A project by number or name and a view (an empty line keeps Trunk); a
// choice OK refuses is told and asked again. An empty project line cancels.
void promptProjectChooser(Terminal& terminal, ProjectChooserDialog& dialog) {
    terminal.write(IDS_PROJECT_CHOOSER_CAPTION "\nFolder: " + dialog.getFolder() + "\n");
    if (dialog.getProjects().empty()) {
        terminal.write("The server lists no project for a location.\n");
        dialog.pressCancel();
        return;
    }
    terminal.list(dialog.getProjects());
    for (;;) {
        auto project = terminal.choose("Select Project", dialog.getProjects(), "project", std::nullopt);
        std::string view;
        if (!project || !terminal.ask("View [" + dialog.getViewName() + "]: ", view)) {
            dialog.pressCancel();
            return;
        }
        dialog.selectProject(*project);
        if (!view.empty()) dialog.setViewName(view);
        if (dialog.pressOk()) return;
        terminal.write(dialog.getNote() + "\n");
    }
}

// On the terminal when there is one, otherwise from the answers file.
template <class Dialog, class Answers>
void answer(Dialog& dialog, Answers (*prompt)(Terminal&, const Dialog&), Answers (*fromFile)()) {
    Terminal terminal;
    dialog.answer(terminal.available() ? prompt(terminal, dialog) : fromFile());
}

class ConsoleDialogFrontEnd : public DialogFrontEnd {
public:
    // On the terminal when there is one, otherwise on standard error.
    void showMessage(const std::string& text) override {
        Terminal terminal;
        if (terminal.available()) terminal.write(text + "\n");
        else platform::ui::messageBox(text, "ZARN-Enterprise");
    }

    MessageButton askYesNo(const std::string& text) override {
        Terminal terminal;
        bool yes = terminal.available() ? terminal.yesNo(text, false).value_or(false)
                                        : DialogAnswers("Question").yes("Answer");
        return yes ? MessageButton::yes : MessageButton::no;
    }

    bool canAsk(Prompt prompt) const override {
        if (Terminal().available()) return true;
        return prompt == Prompt::question ? DialogAnswers("Question").has("Answer")
                                          : DialogAnswers("OverWriteWorkfile").has("Button");
    }

    void runLoginDialog(LoginDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) {
            promptLogin(terminal, dialog);
        } else if (auto fileName = platform::environment::variable("ZARN_LOGIN_ANSWERS")) {
            answerLoginFromFile(*fileName, dialog);
        } else {
            dialog.pressCancel();
        }
    }

    void runOptionsCheckInDialog(OptionsCheckInDialog& dialog) override {
        answer(dialog, promptOptionsCheckIn, optionsCheckInFromFile);
    }
    void runApplyLabelDialog(ApplyLabelDialog& dialog) override {
        answer(dialog, promptApplyLabel, applyLabelFromFile);
    }

    void runOptionsGetDialog(OptionsGetDialog& dialog) override {
        Terminal terminal;
        dialog.answer(terminal.available() ? promptOptions(terminal, dialog, IDS_OPTIONS_GET_CAPTION)
                                           : optionsFromFile("OptionsGet"));
    }
    void runOptionsCheckOutDialog(OptionsCheckOutDialog& dialog) override {
        Terminal terminal;
        dialog.answer(terminal.available() ? promptOptions(terminal, dialog, IDS_OPTIONS_CHECKOUT_CAPTION)
                                           : optionsFromFile("OptionsCheckOut"));
    }

    void runByLabelDialog(ByLabelDialog& dialog) override { answer(dialog, promptByLabel, byLabelFromFile); }
    void runByRevisionDialog(ByRevisionDialog& dialog) override {
        answer(dialog, promptByRevision, byRevisionFromFile);
    }

    void runOverWriteWorkfileDialog(OverWriteWorkfileDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) promptOverwrite(terminal, dialog);
        else dialog.answer(overwriteFromFile());
    }

    void runRevisionHistoryDialog(RevisionHistoryDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) {
            promptHistory(terminal, dialog);
            return;
        }
        writeToStandardOutput(historyText(dialog));
        dialog.answer(historyFromFile());
    }

    void runProjectChooserDialog(ProjectChooserDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) promptProjectChooser(terminal, dialog);
        else dialog.answer(projectChooserFromFile());
    }

    // Shown, not asked: nothing can be changed.
    void runAttributesDialog(AttributesDialog& dialog) override {
        Terminal terminal;
        if (terminal.available()) terminal.write(attributesText(dialog));
        else writeToStandardOutput(attributesText(dialog));
    }
};

}  // namespace

std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd() { return std::make_unique<ConsoleDialogFrontEnd>(); }
