// The project chooser: which projects it offers, what enables OK, and what
// OK and Cancel leave.
#include "provider/dialogs/ProjectChooserDialog.h"
#include "tests/unit/dialogs/InstalledScript.h"

#include <gtest/gtest.h>

namespace {

using Locations = std::map<std::string, std::string>;

// The list is unsorted on purpose of the order check, holds "web" and "Web" as two projects that
// differ in case, and has one name with an underscore.
ProjectChooserDialog chooser(Locations locations = {}) {
    return ProjectChooserDialog("C:\\work\\new", {"web", "Tools", "My_Lib", "Alpha", "Web"}, std::move(locations));
}

}  // namespace

TEST(ProjectChooserDialog, OffersTheProjectsALocationCanNameInTheListsOrder) {
    // A project holding "_" would read back as another project (or none).
    EXPECT_EQ(chooser().getProjects(), (std::vector<std::string>{"Alpha", "Tools", "Web", "web"}));
    EXPECT_EQ(chooser().getFolder(), "C:\\work\\new");
}

// The key is the project alone for the view Trunk, and project, underscore, view otherwise:
// "Alpha" with "Release 2" gives "Alpha_Release 2". A view may hold an underscore itself, as in
// "Alpha_Rel_2".
TEST(ProjectChooserDialog, OkNeedsAProjectAViewTheFileCanHoldAndNoLocationForThemYet) {
    // One location for a project's default view and one for a named view: "Tools" is taken while
    // "Tools_Rel" is still free.
    const Locations locations{{"Tools", "C:\\src\\tools"}, {"Alpha_Rel", "C:\\src\\alpha-rel"}};
    struct Case {
        const char* project;  // nullptr: none selected
        const char* view;     // nullptr: left as it opened
        bool okEnabled;
        const char* key;
        const char* note;
    } cases[] = {
        {nullptr, nullptr, false, "", ""},
        {"Alpha", nullptr, true, "Alpha", ""},
        {"Alpha", "Trunk", true, "Alpha", ""},
        {"Alpha", "Release 2", true, "Alpha_Release 2", ""},
        {"Alpha", "Rel_2", true, "Alpha_Rel_2", ""},
        {"Tools", nullptr, false, "Tools", "Already the location of: C:\\src\\tools"},
        {"Tools", "Rel", true, "Tools_Rel", ""},
        {"Alpha", "Rel", false, "Alpha_Rel", "Already the location of: C:\\src\\alpha-rel"},
        {"Alpha", "", false, "", "This view name cannot be used."},
        {"Alpha", "x__ZARN_WORKFILELOCATION", false, "", "This view name cannot be used."},
        {"Alpha", "tab\there", false, "", "This view name cannot be used."},
        {"My_Lib", nullptr, false, "", ""},  // not offered: not selected
    };
    for (const Case& c : cases) {
        // A new dialog for each row keeps a selection or view name from leaking into the next.
        ProjectChooserDialog dialog = chooser(locations);
        dialog.open();
        if (c.project) dialog.selectProject(c.project);
        // An empty view name is not the same as nullptr: it is set, and then refused.
        if (c.view) dialog.setViewName(c.view);
        std::string label = std::string(c.project ? c.project : "-") + " / " + (c.view ? c.view : "-");
        EXPECT_EQ(dialog.isOkEnabled(), c.okEnabled) << label;
        // A key that is already taken is still reported, with OK disabled; an unusable view name
        // leaves the key empty.
        EXPECT_EQ(dialog.getLocationKey(), c.key) << label;
        EXPECT_EQ(dialog.getNote(), c.note) << label;
        EXPECT_EQ(dialog.pressOk(), c.okEnabled) << label;
    }
}

TEST(ProjectChooserDialog, OkGivesTheChoiceAndCancelOrARefusedOkCancels) {
    struct Case {
        // In order: the project to select, the view name to type, and whether OK is pressed;
        // nullopt leaves a field alone.
        ProjectChooserAnswers answers;
        DialogResult result;
        const char* key;
    } cases[] = {
        {{"Web", std::nullopt, true}, DialogResult::ok, "Web"},
        {{"web", "Main", true}, DialogResult::ok, "web_Main"},
        {{"Web", std::nullopt, false}, DialogResult::cancel, "Web"},
        {{std::nullopt, std::nullopt, true}, DialogResult::cancel, ""},  // OK refused: nothing chosen
        {{"Nowhere", std::nullopt, true}, DialogResult::cancel, ""},
    };
    InstalledScript installed;
    for (const Case& c : cases) {
        installed.frontEnd->projectChooser.add(c.answers);
        ProjectChooserDialog dialog = chooser();
        dialog.selectProject("Tools");  // a showing starts afresh
        dialog.setViewName("Old");
        EXPECT_EQ(dialog.doModal(), c.result);
        // Cancelling does not clear the choice: the third row still reports "Web", so a caller has
        // to look at the result first.
        EXPECT_EQ(dialog.getLocationKey(), c.key);
        // The script records the dialog before it applies its answers, so this shows the state at
        // opening, with neither "Tools" nor "Old" left in it.
        const ProjectChooserDialog& seen = installed.frontEnd->projectChooser.seen().back();
        EXPECT_EQ(seen.getProjectName(), "");
        EXPECT_EQ(seen.getViewName(), "Trunk");
        EXPECT_FALSE(seen.isOkEnabled());
    }
}
