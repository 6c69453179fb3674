// The client's cache of one server directory: the records of all its
// archives, filled by the directory's listing and kept current by the
// server's answers and notifications.
#pragma once

#include "platform/sync.h"
#include "protocol/Requests.h"
#include "provider/cache/ArchiveRecord.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Log;

class DirectoryManagerProxy {
public:
    // Short workfile name, in the case the server sent it, to the file's server-side name.
    using NameTable = std::map<std::string, std::string>;
    // Lower-case short workfile name to record.
    using ArchiveInfos = std::unordered_map<std::string, ArchiveRecordPtr>;

    // `log` hears of every record stored. initLock: the caches created
    // together share one, which their creating thread holds while it lists them.
    DirectoryManagerProxy(std::string projectName, std::string viewName, std::string appendedPath, Log& log,
                          std::shared_ptr<platform::CriticalSection> initLock =
                              std::make_shared<platform::CriticalSection>());
    virtual ~DirectoryManagerProxy() = default;
    DirectoryManagerProxy(const DirectoryManagerProxy&) = delete;
    DirectoryManagerProxy& operator=(const DirectoryManagerProxy&) = delete;

    // The registry's key of a directory: "project::view::appended/path".
    static std::string registryKey(const std::string& projectName, const std::string& viewName,
                                   const std::string& appendedPath);
    // "project\appended\path\short.name" in lower case.
    std::string serverSideName(std::string_view shortWorkfileName) const;

    // What lists the directory and makes this client its listener.
    std::unique_ptr<ClientRequestRegisterClientListener> registerRequest() const;

    // The creating thread holds initLock from before it publishes the cache
    // until it has registered the directory with the server and received
    // the listing.
    platform::CriticalSection& getInitLock() { return *initLock; }

    // IDE threads: waits until the initial listing is complete.
    ArchiveRecordPtr lookupArchiveInfo(std::string_view shortWorkfileName);
    // The receive thread: accessLock only, never initLock (the listing that
    // ends that wait comes through the receive thread itself).
    ArchiveRecordPtr findArchiveInfo(std::string_view shortWorkfileName);

    // Stores the record, replacing the one of the same name in any letter case.
    void updateArchiveInfo(ArchiveRecordPtr record);
    // A listing of the whole directory: its records replace all others at
    // once (a cache listed again after a reconnection drops what is gone,
    // also from the root-name tables, which stay).
    void replaceArchiveInfos(std::vector<ArchiveRecordPtr> records);
    // Gives the record of that name its full archive information, unlogged;
    // false when there is no such record.
    bool attachLogfileInfo(std::string_view shortWorkfileName, const LogfileInfo& info);
    // Drops the stored record of the record's name, and the name (in its
    // exact case) from its root-name table, which stays, possibly empty.
    void removeArchiveInfo(const ArchiveRecord& record);

    // For a caller that visits all records or the root-name tables: the
    // tables may only be read between lockAccess and unlockAccess.
    void lockAccess() { accessLock.enterShared(); }
    void unlockAccess() { accessLock.leaveShared(); }
    const ArchiveInfos& getArchiveInfos() const { return archiveInfos; }
    const NameTable* lookupRootNameTable(const std::string& root) const;
    // IDE threads, like lookupArchiveInfo: waits for the initial listing, so
    // that a directory another thread is still registering never reads as empty.
    std::size_t getArchiveCount();
    // Copies for a caller that calls out (to the IDE, to the disk) while it
    // visits them: no lock is held meanwhile, and the records stay valid
    // whatever replaces them. The first waits for the initial listing.
    std::vector<ArchiveRecordPtr> copyArchiveInfos();
    NameTable copyRootNameTable(const std::string& root);

    std::string getProjectName() const { return projectName; }
    std::string getViewName() const { return viewName; }
    std::string getAppendedPath() const { return appendedPath; }

private:
    // Returns once the creating thread has filled the cache. initLock is
    // never taken again after that, so a thread that had it once knows.
    void awaitListing();
    // Under accessLock, exclusively.
    void store(ArchiveRecordPtr record, std::string key);
    std::string keyOf(const ArchiveRecord& record);

    const std::string projectName;
    const std::string viewName;
    const std::string appendedPath;
    Log& log;
    ArchiveInfos archiveInfos;
    std::unordered_map<std::string, NameTable> rootNameTables;
    const std::shared_ptr<platform::CriticalSection> initLock;
    std::atomic<bool> listed{false};
    // Shared by the readers: a large status query looks records up on
    // several threads at once.
    platform::ReadWriteLock accessLock;
};

// The root of a short workfile name in lower case: the part before its last
// ".", or the whole name without one.
std::string lowerCaseRoot(std::string_view shortWorkfileName);
