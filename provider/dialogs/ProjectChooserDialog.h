// The server project and view a folder that no location covers belongs to:
// chosen from the projects the server listed at login, the view typed
// ("Trunk" until then). The server's list names no views.
#pragma once

#include "provider/dialogs/DialogResult.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProjectChooserAnswers {
    std::optional<std::string> project;  // chosen from the list; unset: none chosen
    std::optional<std::string> view;     // typed; unset keeps "Trunk"
    bool pressOk = false;                // otherwise Cancel
};

class ProjectChooserDialog {
public:
    // The folder to bind; the projects the server listed, of which those the
    // locations file can name are offered, as the sorted list shows them;
    // the locations there are (key to folder), one per key.
    ProjectChooserDialog(std::string folder, const std::vector<std::string>& serverProjects,
                         std::map<std::string, std::string> locations);

    DialogResult doModal();
    // No project selected, the view "Trunk".
    void open();

    // One that is not listed changes nothing and gives false.
    bool selectProject(std::string_view project);
    void setViewName(std::string_view view);
    // Applies the answers as a user would; true when OK was taken.
    bool answer(const ProjectChooserAnswers& answers);

    // A listed project is selected, the view can be written, and the two
    // have no location yet (a key holds one folder: choosing it again would
    // take it from the folder it has).
    bool isOkEnabled() const;
    // What the user is told about the choice: empty, or which folder the
    // project and view already have, or that the view cannot be used.
    std::string getNote() const;

    // False (and nothing changes) while OK is disabled.
    bool pressOk();
    void pressCancel() { okPressed = false; }

    const std::string& getFolder() const { return folder; }
    const std::vector<std::string>& getProjects() const { return projects; }
    const std::string& getProjectName() const { return projectName; }
    const std::string& getViewName() const { return viewName; }
    // The key the choice binds the folder to (valid while OK is enabled).
    std::string getLocationKey() const;

private:
    std::optional<std::string> chosenKey() const;

    std::string folder;
    std::vector<std::string> projects;
    std::map<std::string, std::string> locations;
    std::string projectName;
    std::string viewName = "Trunk";
    bool okPressed = false;
};
