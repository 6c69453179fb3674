// Every response the server sends, except the notifications. Fields the
// provider reads but never interprets are named ignored... after their
// position (A for the first); they are read in place to keep the stream in step.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "protocol/WireMessage.h"

#include <cstdint>

// ServerResponseTransactionBegin and ServerResponseTransactionEnd: the
// answers to the request pair; the end wakes the waiting caller.
template <std::int32_t code>
class ServerResponseTransactionMarker : public ServerResponseOf<ServerResponseTransactionMarker<code>, code> {
public:
    WireInt transactionNumber;
    WireString serverName;

    template <class Io>
    void fields(Io& io) {
        io(transactionNumber);
        io(serverName);
    }
};
using ServerResponseTransactionBegin = ServerResponseTransactionMarker<10005>;
using ServerResponseTransactionEnd = ServerResponseTransactionMarker<10006>;

class ServerResponseGetRevision : public ServerResponseOf<ServerResponseGetRevision, 10010> {
public:
    WireString workfileName;  // the local file that receives the content
    WireString ignoredTextB;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString revisionString;  // the revision fetched
    WireString labelString;     // the label it was asked by, or empty
    SkinnyLogfileInfo summary;
    WireByteArray content;  // as stored: keywords contracted
    WireBool hasLogfileInfo;
    LogfileInfo logfileInfo;  // on the wire only when hasLogfileInfo

    template <class Io>
    void fields(Io& io) {
        io(workfileName);
        io(ignoredTextB);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(revisionString);
        io(labelString);
        io(summary);
        io(content);
        io(hasLogfileInfo);
        if (hasLogfileInfo.get()) io(logfileInfo);
    }
};

class ServerResponseCheckIn : public ServerResponseOf<ServerResponseCheckIn, 10040> {
public:
    WireString workfileName;
    WireString ignoredTextB;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextF;
    WireBool ignoredFlagG;
    WireBool ignoredFlagH;
    WireBool ignoredFlagI;
    WireInt ignoredIntJ;
    SkinnyLogfileInfo summary;  // the archive's new summary
    WireBool hasLogfileInfo;
    // On the wire only when hasLogfileInfo; the pair's authors are named by
    // logfileInfo's header.
    LogfileInfo logfileInfo;
    RevisionHeaderPair revisionPair;

    template <class Io>
    void fields(Io& io) {
        io(workfileName);
        io(ignoredTextB);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextF);
        io(ignoredFlagG);
        io(ignoredFlagH);
        io(ignoredFlagI);
        io(ignoredIntJ);
        io(summary);
        io(hasLogfileInfo);
        if (hasLogfileInfo.get()) {
            io(logfileInfo);
            io(revisionPair);
            if constexpr (Decoding<Io>) revisionPair.takeArchiveTexts(logfileInfo.header);
        }
    }
};

class ServerResponseLock : public ServerResponseOf<ServerResponseLock, 10050> {
public:
    WireString workfileName;  // now locked by this user
    WireString ignoredTextB;
    WireString ignoredTextC;
    WireString ignoredTextD;
    WireString ignoredTextE;
    WireString ignoredTextF;
    SkinnyLogfileInfo summary;

    template <class Io>
    void fields(Io& io) {
        io(workfileName);
        io(ignoredTextB);
        io(ignoredTextC);
        io(ignoredTextD);
        io(ignoredTextE);
        io(ignoredTextF);
        io(summary);
    }
};

class ServerResponseLogin : public ServerResponseOf<ServerResponseLogin, 10055> {
public:
    WireString serverName;
    WireString ignoredTextB;
    WireBool loginResult;
    WireBool secondLoginResult;  // both results true: the login succeeded
    WireString failureReason;

    template <class Io>
    void fields(Io& io) {
        io(serverName);
        io(ignoredTextB);
        io(loginResult);
        io(secondLoginResult);
        io(failureReason);
    }
};

class ServerResponseUnlock : public ServerResponseOf<ServerResponseUnlock, 10060> {
public:
    WireString workfileName;
    WireString shortWorkfileName;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextF;
    SkinnyLogfileInfo summary;

    template <class Io>
    void fields(Io& io) {
        io(workfileName);
        io(shortWorkfileName);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextF);
        io(summary);
    }
};

// A directory's listing: one summary per archive, in arrival order.
class ServerResponseRegisterClientListener : public ServerResponseOf<ServerResponseRegisterClientListener, 10070> {
public:
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireInt ignoredIntD;
    std::vector<SkinnyLogfileInfo> summaries;  // counted by a WireInt

    template <class Io>
    void fields(Io& io) {
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredIntD);
        io.list(summaries);
    }
};

class ServerResponseCreateArchive : public ServerResponseOf<ServerResponseCreateArchive, 10080> {
public:
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireBool ignoredFlagD;
    LogfileInfo logfileInfo;
    SkinnyLogfileInfo summary;  // the new archive's

    template <class Io>
    void fields(Io& io) {
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredFlagD);
        io(logfileInfo);
        io(summary);
    }
};

class ServerResponseGetLogfileInfo : public ServerResponseOf<ServerResponseGetLogfileInfo, 10110> {
public:
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString shortWorkfileName;
    WireInt ignoredIntE;
    LogfileInfo logfileInfo;

    template <class Io>
    void fields(Io& io) {
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(shortWorkfileName);
        io(ignoredIntE);
        io(logfileInfo);
    }
};

// The cache learns of a rename through ServerNotificationRename instead.
class ServerResponseRename : public ServerResponseOf<ServerResponseRename, 10200> {
public:
    WireString ignoredTextA;
    WireString ignoredTextB;
    WireString ignoredTextC;
    WireString ignoredTextD;
    WireString ignoredTextE;
    WireString ignoredTextF;
    SkinnyLogfileInfo summary;

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(ignoredTextB);
        io(ignoredTextC);
        io(ignoredTextD);
        io(ignoredTextE);
        io(ignoredTextF);
        io(summary);
    }
};

// ServerResponseMoveFile and ServerNotificationMoveFile: an archive that left
// one directory of a project for another.
template <std::int32_t code>
class ServerMoveFileMessage : public ServerResponseOf<ServerMoveFileMessage<code>, code> {
public:
    WireString ignoredTextA;
    WireString projectName;  // of both directories
    WireString viewName;
    WireString originAppendedPath;
    WireString destinationAppendedPath;
    WireString shortWorkfileName;  // the name in the origin directory
    WireStringMap ignoredTableG;
    SkinnyLogfileInfo summary;  // for the destination directory

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(projectName);
        io(viewName);
        io(originAppendedPath);
        io(destinationAppendedPath);
        io(shortWorkfileName);
        io(ignoredTableG);
        io(summary);
    }
};
using ServerResponseMoveFile = ServerMoveFileMessage<10210>;

class ServerResponseListProjects : public ServerResponseOf<ServerResponseListProjects, 10500> {
public:
    WireString serverName;
    WireStringList projectNames;
    WireStringMapList projectProperties;  // one table per project, at the same positions

    template <class Io>
    void fields(Io& io) {
        io(serverName);
        io(projectNames);
        io(projectProperties);
    }
};

// Logged as "Response message: %s: '%s' for file: %s/%s" with messagePrefix,
// message, appendedPath and shortWorkfileName.
class ServerResponseInfoMessage : public ServerResponseOf<ServerResponseInfoMessage, 13010> {
public:
    WireString message;
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString shortWorkfileName;
    WireString messagePrefix;

    template <class Io>
    void fields(Io& io) {
        io(message);
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(shortWorkfileName);
        io(messagePrefix);
    }
};

// Logged as "Response error message: '%s' for project directory: %s/%s" with
// errorMessage, projectName and appendedPath.
class ServerResponseError : public ServerResponseOf<ServerResponseError, 13020> {
public:
    WireString errorMessage;
    WireString projectName;
    WireString viewName;
    WireString appendedPath;

    template <class Io>
    void fields(Io& io) {
        io(errorMessage);
        io(projectName);
        io(viewName);
        io(appendedPath);
    }
};

class ServerResponseProjectControl : public ServerResponseOf<ServerResponseProjectControl, 14000> {
public:
    WireString ignoredTextA;
    WireString ignoredTextB;
    WireString ignoredTextC;
    WireStringList ignoredListD;
    WireBool ignoredFlagE;
    WireBool ignoredFlagF;

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(ignoredTextB);
        io(ignoredTextC);
        io(ignoredListD);
        io(ignoredFlagE);
        io(ignoredFlagF);
    }
};

class ServerResponseHeartBeat : public ServerResponseOf<ServerResponseHeartBeat, 19000> {
public:
    WireString serverName;

    template <class Io>
    void fields(Io& io) {
        io(serverName);
    }
};
