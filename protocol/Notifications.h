// The notifications: changes to archives of the directories this client
// registered for, by whoever made them, arriving between other responses.
// Where the directory's three texts sit differs from type to type.
#pragma once

#include "protocol/Responses.h"

#include <cstdint>

// ServerNotificationCheckIn and ServerNotificationHeaderChange.
template <std::int32_t code>
class ServerNotificationSummaryChange : public ServerResponseOf<ServerNotificationSummaryChange<code>, code> {
public:
    WireString ignoredTextA;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextE;
    SkinnyLogfileInfo summary;  // replaces the cached one of the same short workfile name

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextE);
        io(summary);
    }
};
using ServerNotificationCheckIn = ServerNotificationSummaryChange<16000>;
using ServerNotificationHeaderChange = ServerNotificationSummaryChange<16030>;

// ServerNotificationCheckOut, ServerNotificationArchiveUpdate and
// ServerNotificationArchiveRefresh.
template <std::int32_t code>
class ServerNotificationArchiveChange : public ServerResponseOf<ServerNotificationArchiveChange<code>, code> {
public:
    WireString ignoredTextA;
    WireString ignoredTextB;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextF;
    WireString ignoredTextG;
    SkinnyLogfileInfo summary;

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(ignoredTextB);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextF);
        io(ignoredTextG);
        io(summary);
    }
};
using ServerNotificationCheckOut = ServerNotificationArchiveChange<16010>;
using ServerNotificationArchiveUpdate = ServerNotificationArchiveChange<16040>;
using ServerNotificationArchiveRefresh = ServerNotificationArchiveChange<16070>;

// The project comes second and the appended path fourth, unlike a check-in.
class ServerNotificationCreateArchive : public ServerResponseOf<ServerNotificationCreateArchive, 16020> {
public:
    WireString ignoredTextA;
    WireString projectName;
    WireString viewName;
    WireString appendedPath;
    WireString ignoredTextE;
    SkinnyLogfileInfo summary;

    template <class Io>
    void fields(Io& io) {
        io(ignoredTextA);
        io(projectName);
        io(viewName);
        io(appendedPath);
        io(ignoredTextE);
        io(summary);
    }
};

// No summary: the archive leaves the cache.
class ServerNotificationRemove : public ServerResponseOf<ServerNotificationRemove, 16080> {
public:
    WireString shortWorkfileName;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextE;

    template <class Io>
    void fields(Io& io) {
        io(shortWorkfileName);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextE);
    }
};

class ServerNotificationRename : public ServerResponseOf<ServerNotificationRename, 16090> {
public:
    WireString oldShortWorkfileName;
    WireString ignoredTextB;
    WireString appendedPath;
    WireString projectName;
    WireString viewName;
    WireString ignoredTextF;
    SkinnyLogfileInfo summary;  // under the new name

    template <class Io>
    void fields(Io& io) {
        io(oldShortWorkfileName);
        io(ignoredTextB);
        io(appendedPath);
        io(projectName);
        io(viewName);
        io(ignoredTextF);
        io(summary);
    }
};

using ServerNotificationMoveFile = ServerMoveFileMessage<16100>;
