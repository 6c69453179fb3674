/*
 * Lets the user pick a project and view for a folder and turns them into a location key. chosenKey
 * is computed afresh from the current choice each time, and OK, the note and the returned key all
 * rest on it, so they agree with each other. A key already in locations blocks OK.
 */
#include "provider/dialogs/ProjectChooserDialog.h"

#include "provider/config/UserProjectLocationMap.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/dialogs/SortedList.h"

#include <algorithm>

ProjectChooserDialog::ProjectChooserDialog(std::string folder, const std::vector<std::string>& serverProjects,
                                           std::map<std::string, std::string> locations)
    : folder(std::move(folder)), locations(std::move(locations)) {
    // The view is not chosen yet, so "Trunk" is used to test the project name alone; a project
    // that gets no key even with it is not offered.
    for (const std::string& project : serverProjects)
        if (UserProjectLocationMap::locationKeyFor(project, "Trunk")) projects.push_back(project);
    sortAsSortedList(projects);
}

DialogResult ProjectChooserDialog::doModal() {
    open();
    DialogFrontEnd::current().runProjectChooserDialog(*this);
    return okPressed ? DialogResult::ok : DialogResult::cancel;
}

void ProjectChooserDialog::open() {
    projectName.clear();
    viewName = "Trunk";
    okPressed = false;
}

bool ProjectChooserDialog::selectProject(std::string_view project) {
    if (std::find(projects.begin(), projects.end(), project) == projects.end()) return false;
    projectName = project;
    return true;
}

void ProjectChooserDialog::setViewName(std::string_view view) { viewName = view; }

bool ProjectChooserDialog::answer(const ProjectChooserAnswers& answers) {
    // The result can be ignored: after opening, an unlisted name leaves projectName empty, so
    // pressOk refuses and the answer ends in Cancel.
    if (answers.project) selectProject(*answers.project);
    if (answers.view) setViewName(*answers.view);
    if (answers.pressOk && pressOk()) return true;
    pressCancel();
    return false;
}

std::optional<std::string> ProjectChooserDialog::chosenKey() const {
    if (projectName.empty()) return std::nullopt;
    return UserProjectLocationMap::locationKeyFor(projectName, viewName);
}

bool ProjectChooserDialog::isOkEnabled() const {
    auto key = chosenKey();
    // Both a missing key and a key that already has a folder disable OK; getNote tells the two
    // apart.
    return key && locations.count(*key) == 0;
}

std::string ProjectChooserDialog::getNote() const {
    if (projectName.empty()) return {};
    auto key = chosenKey();
    // The listed projects all gave a key with "Trunk", so a missing key here is put down to the
    // view.
    if (!key) return "This view name cannot be used.";
    auto bound = locations.find(*key);
    return bound == locations.end() ? std::string() : "Already the location of: " + bound->second;
}

bool ProjectChooserDialog::pressOk() {
    if (!isOkEnabled()) return false;
    okPressed = true;
    return true;
}

std::string ProjectChooserDialog::getLocationKey() const { return chosenKey().value_or(std::string()); }
