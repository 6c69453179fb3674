// Where the user keeps each project's workfiles: project location key
// ("Project" or "Project_View") to the local folder, for the server of the
// current login. Loaded once after login, only read afterwards.
#pragma once

#include <map>
#include <string>

class Log;
class ServerProjectMap;

struct ProjectAndView {
    std::string projectName;
    std::string viewName;
};

class UserProjectLocationMap {
public:
    // Reads the user locations file: entries "<server><one character><key>
    // __ZARN_WORKFILELOCATION=<folder>" of `serverName` whose project the
    // server listed; the folder may be written with single backslashes. A
    // missing file gives an empty map.
    UserProjectLocationMap(const std::string& locationsFileName, const std::string& serverName,
                           const ServerProjectMap& serverProjects, Log& log);

    const std::map<std::string, std::string>& entries() const { return locations; }

    // The project ends at the key's first underscore when that is not its
    // first character; the rest is the view, "Trunk" when there is none.
    static ProjectAndView extractProjectAndViewName(const std::string& key, Log& log);

    // True when a location folder covers `localPath`: the path equals the
    // folder or continues with a backslash right after it, letter case
    // ignored; the longest such folder wins. Then the three results are set
    // (the appended path is the rest after that backslash); otherwise they
    // keep what the caller put in them.
    bool matchProject(const std::string& localPath, std::string& projectName, std::string& viewName,
                      std::string& appendedPath, Log& log) const;

private:
    void loadMap(const std::string& locationsFileName, const std::string& serverName,
                 const ServerProjectMap& serverProjects, Log& log);

    std::map<std::string, std::string> locations;
};
