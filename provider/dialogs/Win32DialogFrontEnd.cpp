// The Windows front end: real modal dialogs from the templates in this
// module's resources, created without a parent window.
#include "platform/ui.h"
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
#include "provider/resources/RevisionHistoryDialogResource.h"
#include "provider/resources/RevisionOrLabelOptionsResource.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// Puts dialog models on screen as modal windows and carries the user's input back into them. Each
// run method pairs a template with two plain functions, one that fills the controls and one that
// handles commands, and showModal runs both through one shared dialog procedure. A command
// function passes the changed control's value to the model, redraws what depends on it, such as
// whether OK is enabled, and says whether to close. The window's contents end with the showing, so
// the outcome is left in the model. If no window could be shown, dialogs that need an answer
// record a cancel or a no.
constexpr const char* messageCaption = "ZARN-Enterprise";

// The reported length leaves out the terminating null but GetWindowTextA needs room for it: "abc"
// gives 3, a buffer of 4 and a copy of 3 characters. The final resize drops the terminator, and
// also any surplus, as the reported length may be larger than the text.
std::string controlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The selected entry of a combo box, read from its list: while the
// selection changes, the box's own text still shows the old one.
std::optional<std::string> selectedEntry(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    // No selection is told apart from an entry with empty text, so a caller can leave its model
    // alone instead of passing on an empty choice.
    if (index == CB_ERR) return std::nullopt;
    std::string text(static_cast<std::size_t>(SendMessageA(list, CB_GETLBTEXTLEN, index, 0)) + 1, '\0');
    LRESULT length = SendMessageA(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    if (length == CB_ERR) return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Appends to what the box already holds, so it is meant for one call per opening. Where an entry
// lands is up to the box's sort style; a position in the box need not be the position in the
// vector.
void addEntries(HWND dialog, int id, const std::vector<std::string>& entries) {
    HWND list = GetDlgItem(dialog, id);
    for (const std::string& entry : entries) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

// The indeterminate state of a three-state box counts as not checked.
bool isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void setChecked(HWND dialog, int id, bool checked) {
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}
void enable(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled); }

// One modal showing of a template for a model. Opening sets the controls
// from the model (TRUE: the dialog manager places the focus); a command
// reports a change or a click to it and answers whether the dialog closes.
// An exception must not unwind through the system's dialog loop: it closes
// the dialog and is thrown again once the loop has returned.
template <class Model>
struct Handlers {
    BOOL (*open)(HWND, Model&);
    bool (*command)(HWND, Model&, int id, int notification);
};

// Lives on showModal's stack. The window keeps only a pointer to it, which stays valid because the
// modal call does not return before the window is gone.
template <class Model>
struct Showing {
    Model& model;
    Handlers<Model> handlers;
    // Null unless a handler threw; showModal looks at it once the loop has ended.
    std::exception_ptr failure;
};

template <class Model>
INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer given to DialogBoxParamA arrives with this message only, so it is stored in the
    // window before anything else; later messages read it back from there.
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* showing = reinterpret_cast<Showing<Model>*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Some messages, WM_SETFONT for one, come before WM_INITDIALOG, when no pointer is stored yet.
    // FALSE leaves them, and whatever is not handled here, to the dialog manager's default
    // processing.
    if (!showing || (message != WM_INITDIALOG && message != WM_COMMAND)) return FALSE;
    try {
        // Filling controls can send WM_COMMAND back into this procedure before open has returned,
        // so a command function must cope with a dialog that is only partly set up.
        if (message == WM_INITDIALOG) return showing->handlers.open(dialog, showing->model);
        if (showing->handlers.command(dialog, showing->model, LOWORD(wParam), HIWORD(wParam)))
            EndDialog(dialog, LOWORD(wParam));
    } catch (...) {
        showing->failure = std::current_exception();
        // This also works during WM_INITDIALOG: the dialog manager then destroys the window
        // without showing it.
        EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
}

// False when the template cannot be shown.
template <class Model>
bool showModal(int resource, Model& model, Handlers<Model> handlers) {
    // Model is deduced from the model argument alone, which lets callers give the two handlers as
    // a braced pair.
    Showing<Model> showing{model, handlers, nullptr};
    INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(platform::ui::thisModule()), MAKEINTRESOURCEA(resource),
                                     nullptr, dialogProc<Model>, reinterpret_cast<LPARAM>(&showing));
    // This must come before the result is judged: a handler's failure closes with IDCANCEL, which
    // would otherwise pass for an ordinary close although the model was never told of a cancel.
    if (showing.failure) std::rethrow_exception(showing.failure);
    // DialogBoxParamA gives 0 or -1 when it fails, and the ids that close a dialog here are IDOK
    // (1) and IDCANCEL (2). A cancelled dialog therefore yields 2 and true, and the caller does
    // not press Cancel on the model a second time.
    return result != 0 && result != -1;
}

// The login dialog. The list sorts its entries itself; its first entry is
// the one selected.

void updateLogin(HWND dialog, const LoginDialog& model) { enable(dialog, IDOK, model.isOkEnabled()); }

BOOL openLogin(HWND dialog, LoginDialog& model) {
    addEntries(dialog, IDC_LOGIN_SERVER, model.getServerNames());
    // Setting the selection from code sends no CBN_SELCHANGE, so the model has to be told here.
    // The name is read back from the box because sorting may have moved it: with "beta" and
    // "alpha" added in that order, entry 0 is "alpha". An empty list makes CB_SETCURSEL fail, and
    // no server is selected.
    if (SendDlgItemMessageA(dialog, IDC_LOGIN_SERVER, CB_SETCURSEL, 0, 0) != CB_ERR)
        model.selectServer(selectedEntry(dialog, IDC_LOGIN_SERVER).value_or(std::string()));
    SetDlgItemTextA(dialog, IDC_LOGIN_USER_NAME, model.getUserName().c_str());
    SetFocus(GetDlgItem(dialog, model.focusOnPassword() ? IDC_LOGIN_PASSWORD : IDC_LOGIN_USER_NAME));
    updateLogin(dialog, model);
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
    // control that takes it.
    return FALSE;
}

// Edits, list choices and buttons arrive here alike, told apart by id and then by notification.
// Only the cases that break reach the update of the OK button; closing and unknown ids return
// before it.
bool loginCommand(HWND dialog, LoginDialog& model, int id, int notification) {
    switch (id) {
    case IDC_LOGIN_SERVER:
        if (notification == CBN_SELCHANGE) model.selectServer(selectedEntry(dialog, id).value_or(std::string()));
        break;
    case IDC_LOGIN_USER_NAME:
        if (notification == EN_CHANGE) model.setUserName(controlText(dialog, id));
        break;
    case IDC_LOGIN_PASSWORD:
        if (notification == EN_CHANGE) {
            std::string password = controlText(dialog, id);
            model.setPassword(password);
            // Each EN_CHANGE reads the whole password afresh into a new string, so this copy is
            // overwritten as soon as the model has taken its value.
            wipeSecret(password);
        }
        break;
    case IDOK:
        // The model decides whether OK is accepted; false keeps the window open with its input as
        // it stands.
        return model.pressOk();
    case IDCANCEL:
        model.pressCancel();
        return true;
    default:
        return false;
    }
    updateLogin(dialog, model);
    return false;
}

// The check-in options.

BOOL openOptionsCheckIn(HWND dialog, OptionsCheckInDialog& model) {
    setChecked(dialog, IDC_OPTIONS_APPLY_LABEL, model.getApplyLabel());
    return TRUE;
}

bool optionsCheckInCommand(HWND dialog, OptionsCheckInDialog& model, int id, int notification) {
    if (id == IDC_OPTIONS_APPLY_LABEL && notification == BN_CLICKED) model.clickApplyLabel(isChecked(dialog, id));
    if (id == IDOK) {
        // The box is read once more on OK, so that the model holds what the screen shows before
        // pressOk acts on it, whether or not a click was reported earlier.
        model.clickApplyLabel(isChecked(dialog, IDC_OPTIONS_APPLY_LABEL));
        model.pressOk();
    }
    if (id == IDCANCEL) model.pressCancel();
    return id == IDOK || id == IDCANCEL;
}

// The get and check-out options: after each click both boxes show the
// model's flags, which tick at most one.

void showSpecifyFlags(HWND dialog, const RevisionOrLabelOptions& model) {
    setChecked(dialog, IDC_SPECIFY_REVISION, model.getSpecifyRevision());
    setChecked(dialog, IDC_SPECIFY_LABEL, model.getSpecifyLabel());
}

// Serves both the get and the check-out options: the model only has to convert to
// RevisionOrLabelOptions for its flags to be shown.
template <class Model>
BOOL openOptions(HWND dialog, Model& model) {
    showSpecifyFlags(dialog, model);
    return TRUE;
}

template <class Model>
bool optionsCommand(HWND dialog, Model& model, int id, int notification) {
    if (notification == BN_CLICKED && id == IDC_SPECIFY_REVISION) model.clickSpecifyRevision(isChecked(dialog, id));
    if (notification == BN_CLICKED && id == IDC_SPECIFY_LABEL) model.clickSpecifyLabel(isChecked(dialog, id));
    // Clicking one box can change the flag behind the other, so both are written back from the
    // model; a tick that the model has dropped then leaves the screen too. Setting a check box
    // from code sends no BN_CLICKED, so this does not loop.
    showSpecifyFlags(dialog, model);
    if (id == IDOK) model.pressOk();
    if (id == IDCANCEL) model.pressCancel();
    return id == IDOK || id == IDCANCEL;
}

// The apply label dialog.

void updateApplyLabel(HWND dialog, const ApplyLabelDialog& model) {
    enable(dialog, IDOK, model.isOkEnabled());
    enable(dialog, IDC_APPLY_LABEL_FOR_ALL, model.isUseForAllFilesEnabled());
}

BOOL openApplyLabel(HWND dialog, ApplyLabelDialog& model) {
    addEntries(dialog, IDC_APPLY_LABEL_LABEL, model.getLabels());
    SetFocus(GetDlgItem(dialog, IDC_APPLY_LABEL_LABEL));
    updateApplyLabel(dialog, model);
    return FALSE;
}

// The label can be picked or typed, and the two arrive differently. A pick is read from the list,
// as the edit part still shows the old text. Typing sends CBN_EDITCHANGE after the edit part has
// been redrawn, so there the box's own text is the current one.
bool applyLabelCommand(HWND dialog, ApplyLabelDialog& model, int id, int notification) {
    switch (id) {
    case IDC_APPLY_LABEL_LABEL:
        if (notification == CBN_SELCHANGE)
            if (auto entry = selectedEntry(dialog, id)) model.selectLabel(*entry);
        if (notification == CBN_EDITCHANGE) model.editText(controlText(dialog, id));
        break;
    case IDC_APPLY_LABEL_FOR_ALL:
        if (notification == BN_CLICKED) model.clickUseForAllFiles(isChecked(dialog, id));
        break;
    case IDOK:
        return model.pressOk();
    case IDCANCEL:
        model.pressCancel();
        return true;
    default:
        return false;
    }
    // Picking, typing and ticking can each change what the model allows, so both dependent
    // controls are refreshed after any of them.
    updateApplyLabel(dialog, model);
    return false;
}

// The by-label dialog.

void updateByLabel(HWND dialog, const ByLabelDialog& model) {
    enable(dialog, IDOK, model.isOkEnabled());
    enable(dialog, IDC_BY_LABEL_FOR_ALL, model.isUseForAllFilesEnabled());
}

BOOL openByLabel(HWND dialog, ByLabelDialog& model) {
    addEntries(dialog, IDC_BY_LABEL_LABEL, model.getLabels());
    // Hiding the box does not remove it: it still exists and can be enabled, disabled and read
    // like a visible one.
    ShowWindow(GetDlgItem(dialog, IDC_BY_LABEL_FOR_ALL), model.isUseForAllFilesShown() ? SW_SHOW : SW_HIDE);
    updateByLabel(dialog, model);
    return TRUE;
}

bool byLabelCommand(HWND dialog, ByLabelDialog& model, int id, int notification) {
    switch (id) {
    case IDC_BY_LABEL_LABEL:
        if (notification == CBN_SELCHANGE)
            if (auto entry = selectedEntry(dialog, id)) model.selectLabel(*entry);
        break;
    case IDC_BY_LABEL_FOR_ALL:
        if (notification == BN_CLICKED) model.clickUseForAllFiles(isChecked(dialog, id));
        break;
    case IDOK:
        // The box is read again just before pressOk, which therefore acts on its present state;
        // this holds for a hidden box as well.
        model.clickUseForAllFiles(isChecked(dialog, IDC_BY_LABEL_FOR_ALL));
        return model.pressOk();
    case IDCANCEL:
        model.pressCancel();
        return true;
    default:
        return false;
    }
    updateByLabel(dialog, model);
    return false;
}

// The by-revision dialog; its list keeps the model's order.

BOOL openByRevision(HWND dialog, ByRevisionDialog& model) {
    addEntries(dialog, IDC_BY_REVISION_REVISION, model.getRevisions());
    return TRUE;
}

bool byRevisionCommand(HWND dialog, ByRevisionDialog& model, int id, int notification) {
    // The model gets the entry's text, not its position, so two entries with equal text would be
    // the same choice to it.
    if (id == IDC_BY_REVISION_REVISION && notification == CBN_SELCHANGE)
        if (auto entry = selectedEntry(dialog, id)) model.selectRevision(*entry);
    // Runs for every command, not just for a new selection. Opening does not set the OK button,
    // but the notification that the combo box sends on receiving the focus is enough to bring it
    // in line with the model.
    enable(dialog, IDOK, model.isOkEnabled());
    if (id == IDOK) return model.pressOk();
    if (id == IDCANCEL) model.pressCancel();
    return id == IDCANCEL;
}

// The overwrite question: Overwrite is OK, No Overwrite (and closing the
// window) Cancel.

BOOL openOverwrite(HWND dialog, OverWriteWorkfileDialog& model) {
    SetDlgItemTextA(dialog, IDC_OVERWRITE_WORKFILE_NAME, model.getWorkfileName().c_str());
    return TRUE;
}

bool overwriteCommand(HWND dialog, OverWriteWorkfileDialog& model, int id, int notification) {
    // BN_CLICKED is 0, and so is the notification part of the commands that Esc, Enter and the
    // close box produce, so these pass this test as real clicks do.
    if (notification != BN_CLICKED) return false;
    // Handed over before any of the presses below, so that the model already knows the choice when
    // it records the answer. Compare uses it too but leaves the window open for the real answer.
    model.clickDontAskAgain(isChecked(dialog, IDC_OVERWRITE_DONT_ASK_AGAIN));
    if (id == IDC_OVERWRITE_COMPARE) model.pressCompare();
    if (id == IDOK) model.pressOverwrite();
    if (id == IDCANCEL) model.pressNoOverwrite();
    return id == IDOK || id == IDCANCEL;
}

// The revision history: the list reports its whole selection, so that
// the description and Compare follow the selected revisions, not the one
// that merely has the focus.

void showHistory(HWND dialog, const RevisionHistoryDialog& model) {
    SetDlgItemTextA(dialog, IDC_HISTORY_DESCRIPTION, model.getDescription().c_str());
    SetDlgItemTextA(dialog, IDC_HISTORY_COMPARE, model.getCompareCaption());
    enable(dialog, IDC_HISTORY_COMPARE, model.isCompareEnabled());
}

BOOL openHistory(HWND dialog, RevisionHistoryDialog& model) {
    // The selection is later reported as list positions, which match the order of getEntries only
    // while the list box does not sort. Given 1.10, 1.9 and 1.2, a sorting list would show 1.10,
    // 1.2, 1.9, and position 1 would mean 1.2 instead of 1.9.
    for (const RevisionHistoryDialog::Entry& entry : model.getEntries())
        SendDlgItemMessageA(dialog, IDC_HISTORY_REVISIONS, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entry.revision.c_str()));
    showHistory(dialog, model);
    SetFocus(GetDlgItem(dialog, IDC_HISTORY_REVISIONS));
    SetWindowTextA(dialog, model.getCaption().c_str());
    return FALSE;
}

std::vector<std::size_t> historySelection(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_REVISIONS);
    LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    // LB_GETSELCOUNT answers LB_ERR, a negative number, for a list box that allows one selection
    // only; that is treated as nothing selected. The elements are int because LB_GETSELITEMS
    // writes an array of int, which is widened on return.
    std::vector<int> items(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!items.empty()) {
        LRESULT got = SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(items.size()),
                                   reinterpret_cast<LPARAM>(items.data()));
        // Keeps just the positions that were really written; an error leaves none.
        items.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return std::vector<std::size_t>(items.begin(), items.end());
}

// An emptied selection is passed on as well, as an empty vector, so the description does not stay
// behind from the previous one. Closing tells the model nothing, as there is no answer to record.
bool historyCommand(HWND dialog, RevisionHistoryDialog& model, int id, int notification) {
    if (id == IDC_HISTORY_REVISIONS && notification == LBN_SELCHANGE) {
        model.select(historySelection(dialog));
        showHistory(dialog, model);
    }
    if (id == IDC_HISTORY_COMPARE && notification == BN_CLICKED) model.pressCompare();
    return id == IDOK || id == IDCANCEL;
}

// The attributes: shown once, never read back.

BOOL openAttributes(HWND dialog, AttributesDialog& model) {
    // The same index picks the control id from the table and the flag from the model, so the order
    // of boxes must agree with the numbering isChecked uses.
    for (std::size_t i = 0; i < AttributesDialog::boxes.size(); ++i)
        setChecked(dialog, AttributesDialog::boxes[i].controlId, model.isChecked(i));
    SetWindowTextA(dialog, model.getCaption().c_str());
    return TRUE;
}

// Clicks on the boxes are ignored, and so is the IDOK that Enter can send; only the cancel id
// closes the window.
bool attributesCommand(HWND, AttributesDialog&, int id, int) { return id == IDCANCEL; }

// The project chooser. The list sorts its entries itself.

void updateProjectChooser(HWND dialog, const ProjectChooserDialog& model) {
    enable(dialog, IDOK, model.isOkEnabled());
    SetDlgItemTextA(dialog, IDC_PROJECT_CHOOSER_NOTE, model.getNote().c_str());
}

BOOL openProjectChooser(HWND dialog, ProjectChooserDialog& model) {
    SetDlgItemTextA(dialog, IDC_PROJECT_CHOOSER_FOLDER, model.getFolder().c_str());
    for (const std::string& project : model.getProjects())
        SendDlgItemMessageA(dialog, IDC_PROJECT_CHOOSER_PROJECT, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(project.c_str()));
    SetDlgItemTextA(dialog, IDC_PROJECT_CHOOSER_VIEW, model.getViewName().c_str());
    SetFocus(GetDlgItem(dialog, IDC_PROJECT_CHOOSER_PROJECT));
    updateProjectChooser(dialog, model);
    return FALSE;
}

// The list box counterpart of selectedEntry: same steps, but with the LB_ messages, since a list
// box does not answer the CB_ ones.
std::optional<std::string> selectedListEntry(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return std::nullopt;
    std::string text(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, index, 0)) + 1, '\0');
    LRESULT length = SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    if (length == LB_ERR) return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool projectChooserCommand(HWND dialog, ProjectChooserDialog& model, int id, int notification) {
    switch (id) {
    case IDC_PROJECT_CHOOSER_PROJECT:
        if (notification == LBN_SELCHANGE)
            if (auto entry = selectedListEntry(dialog, id)) model.selectProject(*entry);
        break;
    case IDC_PROJECT_CHOOSER_VIEW:
        if (notification == EN_CHANGE) model.setViewName(controlText(dialog, id));
        break;
    case IDOK:
        return model.pressOk();
    case IDCANCEL:
        model.pressCancel();
        return true;
    default:
        return false;
    }
    // A new project or view name can change both the note and whether OK is allowed, so the two
    // are refreshed together.
    updateProjectChooser(dialog, model);
    return false;
}

class Win32DialogFrontEnd : public DialogFrontEnd {
public:
    void runLoginDialog(LoginDialog& dialog) override {
        if (!showModal(IDD_LOGIN, dialog, {openLogin, loginCommand})) dialog.pressCancel();
    }
    void runOptionsCheckInDialog(OptionsCheckInDialog& dialog) override {
        if (!showModal(IDD_OPTIONS_CHECKIN, dialog, {openOptionsCheckIn, optionsCheckInCommand})) dialog.pressCancel();
    }
    void runApplyLabelDialog(ApplyLabelDialog& dialog) override {
        if (!showModal(IDD_APPLY_LABEL, dialog, {openApplyLabel, applyLabelCommand})) dialog.pressCancel();
    }
    void runOptionsGetDialog(OptionsGetDialog& dialog) override {
        if (!showModal(IDD_OPTIONS_GET, dialog, {openOptions<OptionsGetDialog>, optionsCommand<OptionsGetDialog>}))
            dialog.pressCancel();
    }
    void runOptionsCheckOutDialog(OptionsCheckOutDialog& dialog) override {
        if (!showModal(IDD_OPTIONS_CHECKOUT, dialog,
                       {openOptions<OptionsCheckOutDialog>, optionsCommand<OptionsCheckOutDialog>}))
            dialog.pressCancel();
    }
    void runByLabelDialog(ByLabelDialog& dialog) override {
        if (!showModal(IDD_BY_LABEL, dialog, {openByLabel, byLabelCommand})) dialog.pressCancel();
    }
    void runByRevisionDialog(ByRevisionDialog& dialog) override {
        if (!showModal(IDD_BY_REVISION, dialog, {openByRevision, byRevisionCommand})) dialog.pressCancel();
    }
    void runOverWriteWorkfileDialog(OverWriteWorkfileDialog& dialog) override {
        // A question that could not be shown counts as a refusal, so the model is never left
        // without an answer.
        if (!showModal(IDD_OVERWRITE_WORKFILE, dialog, {openOverwrite, overwriteCommand})) dialog.pressNoOverwrite();
    }
    void runRevisionHistoryDialog(RevisionHistoryDialog& dialog) override {
        // The result is dropped here and for the attributes: these dialogs only display, so there
        // is no answer to fall back on. An exception from a handler still reaches the caller.
        showModal(IDD_REVISION_HISTORY, dialog, {openHistory, historyCommand});
    }
    void runAttributesDialog(AttributesDialog& dialog) override {
        showModal(IDD_ATTRIBUTES, dialog, {openAttributes, attributesCommand});
    }

    void runProjectChooserDialog(ProjectChooserDialog& dialog) override {
        if (!showModal(IDD_PROJECT_CHOOSER, dialog, {openProjectChooser, projectChooserCommand})) dialog.pressCancel();
    }

    void showMessage(const std::string& text) override { platform::ui::messageBox(text, messageCaption); }

    MessageButton askYesNo(const std::string& text) override {
        int button = MessageBoxA(nullptr, text.c_str(), messageCaption, MB_YESNO | MB_ICONQUESTION);
        // Only an explicit Yes counts. MessageBoxA returns 0 when it cannot show the box, and that
        // becomes No just as IDNO does.
        return button == IDYES ? MessageButton::yes : MessageButton::no;
    }
};

}  // namespace

// The class is local to this source, so this function is the way to obtain one; the caller owns
// the result.
std::unique_ptr<DialogFrontEnd> makePlatformDialogFrontEnd() { return std::make_unique<Win32DialogFrontEnd>(); }
