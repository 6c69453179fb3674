// What a connection is given when it is made: the server it goes to, the
// parts its handlers act on, and the session it tells what they decide.
#pragma once

#include <string>

class Log;
class LabelTable;
class DirectoryRegistry;
class ServerProjectMap;
class KeywordExpander;
class CheckInContentsMap;
class CurrentWorkfileDigestManager;
class TemporaryFiles;

// A server definition as the login chose it.
struct ServerAddress {
    std::string name;  // the definition's name, which every request carries
    std::string address;
    int port = 0;
};

// What the answers and notifications change on the client.
struct ConnectionParts {
    Log& log;
    LabelTable& labels;  // the reader decodes labels through it
    DirectoryRegistry& directories;
    ServerProjectMap& serverProjects;
    const KeywordExpander& keywords;
    CheckInContentsMap& checkInContents;
    CurrentWorkfileDigestManager& digests;
    TemporaryFiles& temporaryFiles;
};

// What the handlers decide that the session must hear. Called on the
// connection's threads; none of them may wait for an IDE thread.
class SessionEvents {
public:
    // The login answer: accepted, or refused for the reason.
    virtual void loginAnswered(bool accepted, const std::string& reason) = 0;
    // The project list that follows an accepted login has arrived.
    virtual void projectListArrived() = 0;
    // The user the session logged in as; empty before a login.
    virtual std::string loggedInUser() const = 0;
    // The connection has closed, for whatever reason, once.
    virtual void connectionClosed() = 0;

protected:
    ~SessionEvents() = default;
};
