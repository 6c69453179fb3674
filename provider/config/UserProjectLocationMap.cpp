/*
 * Keeps one server's project folders in a map loaded from the user's properties file, and finds
 * the project and view that a local path belongs to. Construction filters the file's entries by
 * server name and known projects; later lookups read only the map. A new binding takes its key
 * from locationKeyFor and goes to addLocation, which replaces the file first and updates the map
 * last. One lock covers the map and, during an add, the file's read and rewrite too.
 */
#include "provider/config/UserProjectLocationMap.h"

#include "platform/files.h"
#include "platform/properties.h"
#include "platform/text.h"
#include "provider/TextException.h"
#include "provider/config/FileGeneration.h"
#include "provider/config/Log.h"
#include "provider/config/PropertyFile.h"
#include "provider/config/ServerProjectMap.h"

#include <algorithm>

namespace {

constexpr std::string_view locationMarker = "__ZARN_WORKFILELOCATION";

bool hasControlCharacter(std::string_view text) {
    // Without the cast, a signed char of 0x80 or above would be negative, and so every non-ASCII
    // letter would count as a control character.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A part of a key that the file gives back as it was written.
bool writableInKey(std::string_view text) {
    return !hasControlCharacter(text) && text.find('=') == std::string_view::npos;
}

}  // namespace

UserProjectLocationMap::UserProjectLocationMap(const std::string& locationsFileName, const std::string& serverName,
                                               const ServerProjectMap& serverProjects, Log& log)
    : fileName(locationsFileName), serverName(serverName) {
    loadMap(serverProjects, log);
}

std::map<std::string, std::string> UserProjectLocationMap::entries() const {
    platform::Lock guard(lock);
    return locations;
}

// Takes no lock: it runs only from the constructor, before another thread can see the object.
void UserProjectLocationMap::loadMap(const ServerProjectMap& serverProjects, Log& log) {
    PropertyFile file(fileName, log);
    for (const std::string& key : file.keys()) {
        std::string value = file.getPath(key);
        log.logMessage(formatText("UserProjectLocationMap::loadMap Current key value at '%s': '%s'", key.c_str(),
                                  value.c_str()));
        // For server "main", the key "main_Proj_Dev__ZARN_WORKFILELOCATION" has its marker at 13,
        // so the head is "main_Proj_Dev", the location key "Proj_Dev" and the project "Proj".
        std::size_t marker = key.find(locationMarker);
        if (marker == std::string::npos || marker == 0) continue;
        std::string head = key.substr(0, marker);
        if (head.compare(0, serverName.size(), serverName) != 0) continue;
        // The server name and the one separator character after it.
        std::string locationKey = head.size() > serverName.size() ? head.substr(serverName.size() + 1) : std::string();
        std::string projectName = locationKey.substr(0, locationKey.find('_'));
        log.logMessage(formatText("\tProject Name: '%s'", projectName.c_str()));
        if (!serverProjects.isKnownProject(projectName)) continue;
        log.logMessage(formatText("\tkey '%s' value '%s'", locationKey.c_str(), value.c_str()));
        // Keys that differ only in the separator character share one location key; the one visited
        // later wins.
        locations[locationKey] = value;
    }
}

ProjectAndView UserProjectLocationMap::extractProjectAndViewName(const std::string& key, Log& log) {
    ProjectAndView result{key, "Trunk"};
    std::size_t underscore = key.find('_');
    if (underscore != std::string::npos && underscore > 0) {
        result.projectName = key.substr(0, underscore);
        result.viewName = key.substr(underscore + 1);
    }
    log.logFormatted("\textractProjectAndViewName: %s, project: %s, view: %s", key.c_str(),
                     result.projectName.c_str(), result.viewName.c_str());
    return result;
}

bool UserProjectLocationMap::matchProject(const std::string& localPath, std::string& projectName,
                                          std::string& viewName, std::string& appendedPath, Log& log) const {
    platform::Lock guard(lock);
    bool found = false;
    std::size_t bestLength = 0;
    for (const auto& [key, value] : locations) {
        // A folder written with a trailing backslash (or a drive root) covers what follows it.
        std::string_view folder = value;
        while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
        // The backslash test stops "C:\work\app" from covering "C:\work\apple".
        bool covers = platform::text::startsWithIgnoringCase(localPath, folder) &&
                      (localPath.size() == folder.size() || localPath[folder.size()] == '\\');
        // Strictly longer, so of two keys bound to equally long folders the first in key order
        // stays: "Proj" before "Proj_Dev".
        if (covers && (!found || folder.size() > bestLength)) {
            found = true;
            bestLength = folder.size();
            ProjectAndView names = extractProjectAndViewName(key, log);
            projectName = std::move(names.projectName);
            viewName = std::move(names.viewName);
            // Folder "C:\work\app" has 11 characters, so the rest of "C:\work\app\src\a.c" starts
            // at 12: "src\a.c". A path equal to the folder leaves it empty.
            std::size_t rest = folder.size() + 1;
            appendedPath = rest < localPath.size() ? localPath.substr(rest) : std::string();
        }
    }
    log.logFormatted("\tmatch found: %s, project: %s, view: %s, appendedPath: %s", found ? "true" : "false",
                     projectName.c_str(), viewName.c_str(), appendedPath.c_str());
    return found;
}

std::optional<std::string> UserProjectLocationMap::locationKeyFor(const std::string& projectName,
                                                                  const std::string& viewName) {
    // Reading splits at the first underscore: project "My_App" with view "Dev" would come back as
    // "My" and "App_Dev". Underscores in the view do no harm.
    if (projectName.empty() || projectName.find('_') != std::string::npos || viewName.empty() ||
        viewName.find(locationMarker) != std::string::npos || !writableInKey(projectName) || !writableInKey(viewName))
        return std::nullopt;
    return viewName == "Trunk" ? projectName : projectName + "_" + viewName;
}

void UserProjectLocationMap::addLocation(const std::string& locationKey, const std::string& folder, Log& log) {
    if (folder.empty() || hasControlCharacter(folder))
        throw TextException("A location cannot be written for the folder '" + folder + "'!");
    if (!writableInKey(serverName))
        throw TextException("A location cannot be written for the server '" + serverName + "'!");
    // Held from the read to the map update, so that two adds cannot start from the same contents
    // and lose one of the lines.
    platform::Lock guard(lock);
    std::string contents;
    // A missing file starts empty, but one that exists and cannot be read must throw, or the new
    // line would replace all its entries.
    if (platform::files::status(fileName)) {
        auto current = platform::files::readFile(fileName);
        if (!current) throw TextException(fileName + " cannot be read!");
        contents = std::move(*current);
    }
    // Ends an unfinished last line, which would otherwise run together with the new entry.
    if (!contents.empty() && contents.back() != '\n') contents += "\r\n";
    namespace properties = platform::properties;
    contents += properties::escapeText(serverName + "_" + locationKey + std::string(locationMarker)) + "=" +
                properties::escapeText(folder) + "\r\n";
    // The name must contain a backslash; without one the whole file name would be taken as the
    // directory.
    platform::files::createDirectory(fileName.substr(0, fileName.find_last_of('\\')));
    replaceFile(fileName, fileName + ".old", contents, log);
    log.logFormatted("UserProjectLocationMap::addLocation key '%s' value '%s'", locationKey.c_str(), folder.c_str());
    locations[locationKey] = folder;
}
