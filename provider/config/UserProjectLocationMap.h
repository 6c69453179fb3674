// Where the user keeps each project's workfiles: project location key
// ("Project" or "Project_View") to the local folder, for the server of the
// current login. Loaded once after login; the project chooser adds to it.
#pragma once

#include "platform/sync.h"

#include <map>
#include <optional>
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

    std::map<std::string, std::string> entries() const;

    // The project ends at the key's first underscore when that is not its
    // first character; the rest is the view, "Trunk" when there is none.
    static ProjectAndView extractProjectAndViewName(const std::string& key, Log& log);

    // The key of a project and view as the file holds it (the project alone
    // for "Trunk"), or none when reading it back would not give the same two:
    // an empty project or one holding "_", an empty view or one holding
    // "__ZARN_WORKFILELOCATION", or an '=' or a control character in either.
    static std::optional<std::string> locationKeyFor(const std::string& projectName, const std::string& viewName);

    // True when a location folder covers `localPath`: the path equals the
    // folder or continues with a backslash right after it, letter case
    // ignored; the longest such folder wins. Then the three results are set
    // (the appended path is the rest after that backslash); otherwise they
    // keep what the caller put in them.
    bool matchProject(const std::string& localPath, std::string& projectName, std::string& viewName,
                      std::string& appendedPath, Log& log) const;

    // Binds the folder to the key (one of locationKeyFor's) for good: one
    // line added at the end of the user locations file, escaped, every line
    // before it kept as it was, the whole file put in place at once (the
    // one before kept beside it as ".old"); then the map has the entry too.
    // Throws TextException, with nothing changed, when the file cannot be
    // read or written, the folder holds a control character or the server's
    // name an '=' or one.
    void addLocation(const std::string& locationKey, const std::string& folder, Log& log);

private:
    void loadMap(const ServerProjectMap& serverProjects, Log& log);

    std::string fileName;
    std::string serverName;
    // IDE threads match while another one may add a location.
    mutable platform::CriticalSection lock;
    std::map<std::string, std::string> locations;
};
