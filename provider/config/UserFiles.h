// The user's identity and the files named after the logged-in user, all in
// "zarnUserData\" below the installation directory.
#pragma once

#include <string>

// The name the login dialog offers: "ZARN_ID" when it is defined (even as
// empty), otherwise the system logon name (empty when unknown).
std::string defaultLoginUserName();

// `user` is the logged-in user exactly as typed at login; an empty one means
// nobody has logged in, and each of these throws TextException
// "Unknown user name!".
std::string userPreferencesFileName(const std::string& moduleDirectory, const std::string& user);
std::string userLocationsFileName(const std::string& moduleDirectory, const std::string& user);
// The digest store; its previous generation is this name + ".old".
std::string digestStoreFileName(const std::string& moduleDirectory, const std::string& user);
// The revisions this client last wrote into the user's workfiles.
std::string workfileOriginsFileName(const std::string& moduleDirectory, const std::string& user);
