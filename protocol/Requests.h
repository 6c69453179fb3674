// Every request the provider sends, with the command-argument records five
// of them carry in place. Most begin with the three texts that name a server
// directory: project, view and the path below the project's root.
#pragma once

#include "platform/wipe.h"
#include "protocol/WireMessage.h"

#include <cstdint>
#include <string>

namespace platform {
class Event;
}

// ClientRequestTransactionBegin and ClientRequestTransactionEnd: the pair
// that brackets a request whose caller waits for the complete answer.
template <std::int32_t code>
class ClientRequestTransactionMarker : public ClientRequestOf<ClientRequestTransactionMarker<code>, code> {
public:
    ClientRequestTransactionMarker() = default;
    ClientRequestTransactionMarker(std::int32_t transactionNumber, std::string serverName)
        : transactionNumber(transactionNumber), serverName(std::move(serverName)) {}

    WireInt transactionNumber;
    WireString serverName;  // the server definition chosen at login
    // Not on the wire: the caller waiting for this transaction, whose event
    // the connection registers under the number just before sending it.
    bool waitedFor = false;
    platform::Event* completionEvent = nullptr;

    template <class Io>
    void fields(Io& io) {
        io(transactionNumber);
        io(serverName);
    }
};
using ClientRequestTransactionBegin = ClientRequestTransactionMarker<5>;
using ClientRequestTransactionEnd = ClientRequestTransactionMarker<6>;

// ClientRequestListProjects and ClientRequestHeartBeat: a server name alone.
template <std::int32_t code>
class ClientRequestServerName : public ClientRequestOf<ClientRequestServerName<code>, code> {
public:
    WireString serverName;

    template <class Io>
    void fields(Io& io) {
        io(serverName);
    }
};
using ClientRequestListProjects = ClientRequestServerName<7>;
using ClientRequestHeartBeat = ClientRequestServerName<9000>;

struct GetRevisionCommandArgs {
    WireString userName;
    WireString workfileName;  // the file that receives the revision (a temporary file for a compare)
    WireString fullWorkfileName;
    WireString shortWorkfileName;
    WireString labelString;     // when byLabelFlag
    WireString revisionString;  // a revision such as 1.4, or "Default Revision"; empty by label
    WireString reservedText;
    WireBool byLabelFlag;

    template <class Io>
    void fields(Io& io) {
        io(userName);
        io(workfileName);
        io(fullWorkfileName);
        io(shortWorkfileName);
        io(labelString);
        io(revisionString);
        io(reservedText);
        io(byLabelFlag);
    }
};

struct LockRevisionCommandArgs {
    WireString userName;
    WireString workfileName;
    WireString fullWorkfileName;
    WireString shortWorkfileName;
    WireString checkOutComment;
    WireString reservedText;
    WireString revisionString;

    template <class Io>
    void fields(Io& io) {
        io(userName);
        io(workfileName);
        io(fullWorkfileName);
        io(shortWorkfileName);
        io(checkOutComment);
        io(reservedText);
        io(revisionString);
    }
};

struct UnlockRevisionCommandArgs {
    WireString userName;
    WireString workfileName;
    WireString fullWorkfileName;
    WireString shortWorkfileName;
    WireString revisionString = "Default Revision";

    template <class Io>
    void fields(Io& io) {
        io(userName);
        io(workfileName);
        io(fullWorkfileName);
        io(shortWorkfileName);
        io(revisionString);
    }
};

struct CheckInCommandArgs {
    WireBool lockFlag;  // keep the lock after the check-in
    WireBool checkInFlagB;
    WireBool checkInFlagC;
    WireBool applyLabelFlag;
    WireBool checkInFlagE;
    WireBool checkInFlagF = true;
    WireBool checkInFlagG;
    WireBool checkInFlagH;
    WireString userName;
    WireString shortWorkfileName;
    WireString fullWorkfileName;
    WireString checkInComment;
    WireString lockedRevisionString;  // the revision the user has locked, empty when none
    WireString labelString;           // when applyLabelFlag
    WireString projectName;
    WireString viewName;
    WireString checkInTextI;
    WireDate workfileTimestamp;
    WireDate checkInDateB;

    template <class Io>
    void fields(Io& io) {
        io(lockFlag);
        io(checkInFlagB);
        io(checkInFlagC);
        io(applyLabelFlag);
        io(checkInFlagE);
        io(checkInFlagF);
        io(checkInFlagG);
        io(checkInFlagH);
        io(userName);
        io(shortWorkfileName);
        io(fullWorkfileName);
        io(checkInComment);
        io(lockedRevisionString);
        io(labelString);
        io(projectName);
        io(viewName);
        io(checkInTextI);
        io(workfileTimestamp);
        io(checkInDateB);
    }
};

struct CreateArchiveCommandArgs {
    WireBool lockFlag;
    WireString userName;
    WireString fullWorkfileName;
    WireString archiveDescription;
    WireDate workfileTimestamp;
    WireString reservedText;
    WireBool attributesGiven;  // this provider never gives attributes
    WireShort attributeBits;   // on the wire only when attributesGiven

    template <class Io>
    void fields(Io& io) {
        io(lockFlag);
        io(userName);
        io(fullWorkfileName);
        io(archiveDescription);
        io(workfileTimestamp);
        io(reservedText);
        io(attributesGiven);
        if (attributesGiven.get()) io(attributeBits);
    }
};

class ClientRequestGetRevision : public ClientRequestOf<ClientRequestGetRevision, 10> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    GetRevisionCommandArgs commandArgs;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(commandArgs);
    }
};

class ClientRequestCheckIn : public ClientRequestOf<ClientRequestCheckIn, 40> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireInt reservedInt;
    CheckInCommandArgs commandArgs;
    WireByteArray workfileContent;  // keywords contracted when the archive expands them

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(reservedInt);
        io(commandArgs);
        io(workfileContent);
    }
};

class ClientRequestLock : public ClientRequestOf<ClientRequestLock, 50> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    LockRevisionCommandArgs commandArgs;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(commandArgs);
    }
};

class ClientRequestLogin : public ClientRequestOf<ClientRequestLogin, 55> {
public:
    // Every copy of the digest is wiped with the request that holds it.
    ClientRequestLogin() = default;
    ClientRequestLogin(const ClientRequestLogin&) = default;
    ClientRequestLogin& operator=(const ClientRequestLogin&) = default;
    ~ClientRequestLogin() override {
        auto& digest = passwordDigest.get();
        platform::wipeMemory(digest.data(), digest.size());
    }

    WireString userName;
    WireByteArray passwordDigest;  // SHA-1 of the typed password; the password is never sent
    WireString serverName;
    WireString clientVersion;

    template <class Io>
    void fields(Io& io) {
        io(userName);
        io(passwordDigest);
        io(serverName);
        io(clientVersion);
    }
};

class ClientRequestUnlock : public ClientRequestOf<ClientRequestUnlock, 60> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    UnlockRevisionCommandArgs commandArgs;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(commandArgs);
    }
};

// Asks for the directory's summaries and for its notifications from then on.
class ClientRequestRegisterClientListener : public ClientRequestOf<ClientRequestRegisterClientListener, 70> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
    }
};

class ClientRequestCreateArchive : public ClientRequestOf<ClientRequestCreateArchive, 80> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireInt reservedInt;
    CreateArchiveCommandArgs commandArgs;
    WireByteArray workfileContent;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(reservedInt);
        io(commandArgs);
        io(workfileContent);
    }
};

class ClientRequestGetLogfileInfo : public ClientRequestOf<ClientRequestGetLogfileInfo, 110> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString shortWorkfileName;
    WireInt fullInfoFlag = 1;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(shortWorkfileName);
        io(fullInfoFlag);
    }
};

class ClientRequestSetObsolete : public ClientRequestOf<ClientRequestSetObsolete, 120> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString shortWorkfileName;
    WireBool obsoleteFlag = true;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(shortWorkfileName);
        io(obsoleteFlag);
    }
};

// Old and new name lie in the same directory.
class ClientRequestRename : public ClientRequestOf<ClientRequestRename, 200> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString userName;
    WireString oldShortWorkfileName;
    WireString newShortWorkfileName;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(userName);
        io(oldShortWorkfileName);
        io(newShortWorkfileName);
    }
};

// A marker in the send queue: the send thread closes the connection when it
// takes it, so it never reaches the wire (and no factory reads it).
class ClientRequestStop : public ClientRequestOf<ClientRequestStop, 4444> {
public:
    template <class Io>
    void fields(Io&) {}
};
