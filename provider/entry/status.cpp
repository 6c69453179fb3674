// Status queries of files and folders, and the lists of files a command
// applies to. They read the directory caches; the only server traffic is the
// registration of a directory that has no cache yet.
#include "platform/files.h"
#include "platform/pool.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/entry/EntryPoint.h"
#include "provider/entry/IdeText.h"
#include "provider/entry/ProviderContext.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

// The IDE reads the record as nine 32-bit words.
static_assert(sizeof(void*) != 4 || sizeof(SccQueryInfoExRecord) == 36);

namespace {

constexpr LONG queryInfoExRecordSize = 36;

std::string text(LPCSTR value) { return value ? value : ""; }

// One file's or folder's part of a query: a failure costs only that item,
// whose status is then 0, and the IDE is told why.
template <class Body>
LONG statusOrZero(ProviderApp& app, const IdeOutput& output, const char* name, Body&& body) {
    try {
        return body();
    } catch (const TextException& failure) {
        app.getLog().logFormatted("\tcaught CString exception for: '%s': '%s'", name, failure.text().c_str());
        output.fileFailed(name, failure.text());
    } catch (...) {
        app.getLog().logFormatted("\tcaught exception for: '%s'", name);
        output.fileFailed(name, "an unexpected error");
    }
    return SCC_STATUS_NOTCONTROLLED;
}

void logControlled(ProviderApp& app, const char* name, LONG status) {
    app.getLog().logFormatted(status == 0 ? "\tNOT CONTROLLED: '%s'" : "\t IS CONTROLLED: '%s'", name);
}

// The cache of each file's folder: a run of files of one folder (as the IDE
// lists a project) matches the folder to its location and cache once.
class FolderCache {
public:
    explicit FolderCache(ProviderApp& app) : app(app) {}

    DirectoryManagerProxy* of(std::string_view fileName) {
        std::string_view folder = folderOfFile(fileName);
        if (known && folder == this->folder) return cache;
        known = false;  // a lookup that throws leaves nothing to reuse
        this->folder = folder;
        cache = app.directoryManagerForDirectory(this->folder);
        known = true;
        return cache;
    }

private:
    ProviderApp& app;
    bool known = false;
    std::string folder;
    DirectoryManagerProxy* cache = nullptr;
};

// The checks of a status query's files in their folders' caches: the record,
// a stat and a digest per file. The files are named first, then a large
// query has a few threads check them in runs of consecutive files, each run
// one thread's, which opens a folder once for its files there. Each file's
// status goes into the IDE's array in place; the last log lines of the files
// follow on the calling thread in the IDE's order. With the log on, each
// file is checked on the calling thread as it is named, so that what its
// check logs comes before the next file is named, and a slice's last lines
// follow once the next slice is named, as they always have.
class WorkfileChecks {
public:
    WorkfileChecks(ProviderApp& app, LONG nFiles, LPLONG statuses)
        : app(app),
          statuses(statuses),
          logged(app.getLog().enabled()),
          pool(nFiles > parallelFrom && !logged ? threadCount() : 0) {
        files.reserve(static_cast<std::size_t>(std::max<LONG>(nFiles, 0)));
    }

    // The file at `index` in its folder's cache, whose status is set already
    // when it has none; its name is the IDE's, which outlives the query.
    void add(LONG index, const char* name, DirectoryManagerProxy* cache) {
        files.push_back({index, name, cache, {}});
        if (!logged) return;
        checkRun(files.size() - 1, files.size());
        if (files.size() % slice == 0) tell(files.size() - slice);
    }

    void finish() {
        if (!logged) {
            std::size_t runs = (files.size() + run - 1) / run;
            pool.start(runs, [this](std::size_t n) { checkRun(n * run, std::min(files.size(), (n + 1) * run)); });
            pool.finish();
        }
        tell(files.size());
    }

private:
    static constexpr LONG parallelFrom = 256;
    static constexpr std::size_t slice = 256;
    // Long enough for a thread to take its next run rarely, short enough
    // for the threads to end together.
    static constexpr std::size_t run = 16;
    // A warm workfile's stat is the processors' work, a cold one's the
    // disk's, which answers a few threads at once: up to 8 threads with the
    // calling one, and 4 on a machine of fewer processors. More only wait
    // their turn on a busy machine, and the query waits for the last.
    static unsigned threadCount() { return std::clamp(platform::processorCount(), 4u, 8u) - 1; }

    struct File {
        LONG index;
        const char* name;
        DirectoryManagerProxy* cache;
        std::string unreadable;
    };

    // The files from `first` to before `end`. What a check logs comes in
    // order only on the calling thread; on the pool's the log is off.
    void checkRun(std::size_t first, std::size_t end) {
        std::optional<platform::files::Folder> folder;
        std::string_view folderName;
        for (std::size_t n = first; n < end; ++n) {
            File& file = files[n];
            if (!file.cache) continue;
            LONG& status = statuses[file.index];
            try {
                std::string_view ofFile = folderOfFile(file.name);
                if (n == first || ofFile != folderName) {
                    folderName = ofFile;
                    folder.reset();
                    // Opened for two files or more: one file's path is one call.
                    if (n + 1 < end && folderOfFile(files[n + 1].name) == ofFile) folder.emplace(std::string(ofFile));
                }
                const std::string name = file.name;
                ArchiveRecordPtr record = file.cache->lookupArchiveInfo(shortFileName(name));
                if (!record) {
                    status = app.getFileStatus(nullptr, name);
                    continue;
                }
                auto workfile = folder ? folder->status(name) : platform::files::status(name);
                status = app.checkFileStatus(*record, name, workfile, file.unreadable);
            } catch (...) {
                status = SCC_STATUS_NOTCONTROLLED;
            }
        }
    }

    // The last lines of the files checked, up to before `end`.
    void tell(std::size_t end) {
        for (; told < end; ++told) {
            const File& file = files[told];
            app.logUncompared(file.name, file.unreadable);
            logControlled(app, file.name, statuses[file.index]);
        }
    }

    ProviderApp& app;
    LPLONG statuses;
    const bool logged;
    std::vector<File> files;
    std::size_t told = 0;
    platform::WorkerPool pool;
};

// The calls of one SccPopulateList to the IDE's list callback. Once the IDE
// answered false it is not called again: it asked to stop.
class PopulatedList {
public:
    PopulatedList(ProviderApp& app, POPLISTFUNC populate, void* callerData)
        : app(app), populate(populate), callerData(callerData) {}

    void tell(bool addKeep, LONG status, const std::string& fileName) {
        if (goOn && populate) goOn = populate(callerData, addKeep ? 1 : 0, status, fileName.c_str()) != 0;
    }

    // Every file the server has in each folder, except the removed ones.
    void listDirectories(LONG nDirs, LPCSTR* dirNames) {
        app.getLog().logFormatted("\tSCC_PL_DIR; file count: %d", static_cast<int>(nDirs));
        for (LONG i = 0; i < nDirs && goOn; ++i) {
            std::string folder = text(dirNames[i]);
            DirectoryManagerProxy* cache = app.directoryManagerForDirectory(folder);
            if (!cache) continue;
            for (const ArchiveRecordPtr& record : cache->copyArchiveInfos()) {
                if (!goOn) break;
                if (!isPlainShortName(record->getShortWorkfileName())) continue;
                std::string fileName = folder + "\\" + std::string(record->getShortWorkfileName());
                LONG status = app.getFileStatus(record.get(), fileName);
                if (!(status & SCC_STATUS_DELETED)) tell(true, status, fileName);
            }
        }
    }

    // The IDE's files: each one's status, those the command does not apply
    // to taken off the list, then the files that belong with the others.
    void listFiles(SCCCOMMAND command, LONG nFiles, LPCSTR* fileNames, LPLONG statuses) {
        this->command = command;
        for (LONG i = 0; i < nFiles && goOn; ++i) {
            std::string name = text(fileNames[i]);
            std::string shortName(shortFileName(name));
            app.logMessage(name);
            app.logMessage(shortName);
            DirectoryManagerProxy* cache = app.directoryManagerForFile(name);
            ArchiveRecordPtr record = cache ? cache->lookupArchiveInfo(shortName) : nullptr;
            LONG status = record ? app.getFileStatus(record.get(), name) : LONG{SCC_STATUS_NOTCONTROLLED};
            if (statuses) statuses[i] = status;
            if (status == 0) app.getLog().logFormatted("\tNOT CONTROLLED: '%s'\n", name.c_str());

            switch (command) {
            case SCC_COMMAND_CHECKOUT:
                if (status & SCC_STATUS_OUTBYUSER)
                    tell(false, status, name);
                else
                    remember(cache, name, shortName, status);
                break;
            case SCC_COMMAND_ADD:
                if (status & SCC_STATUS_CONTROLLED) tell(false, status, name);
                break;
            case SCC_COMMAND_REMOVE:
            case SCC_COMMAND_RENAME:
            case SCC_COMMAND_OPTIONS:
                tell(false, status, name);
                break;
            case SCC_COMMAND_DIFF:
            case SCC_COMMAND_HISTORY:
            case SCC_COMMAND_PROPERTIES:
                if (status == 0)
                    tell(false, status, name);
                else
                    remember(cache, name, shortName, status);
                break;
            default:
                remember(cache, name, shortName, status);
                break;
            }
        }
        addRelatedFiles();
    }

private:
    // Where the files that share a listed file's root lie on the disk.
    struct Root {
        DirectoryManagerProxy* cache;
        std::string root;
        std::string folder;  // of the listed file that brought them in
    };

    // A controlled file the command applies to; only a file in a cache has
    // a status.
    void remember(DirectoryManagerProxy* cache, const std::string& name, const std::string& shortName, LONG status) {
        if (status == 0) return;
        listed.insert(cache->serverSideName(shortName));
        std::string root = lowerCaseRoot(shortName);
        std::string folder = name.substr(0, name.size() - shortName.size());
        roots.try_emplace(cache->serverSideName(root), Root{cache, root, folder});
    }

    // The other files of a listed file's directory that share its root
    // (form.h beside form.cpp), named in the listed file's folder.
    void addRelatedFiles() {
        for (const auto& [key, related] : roots) {
            for (const auto& [shortName, serverSideName] : related.cache->copyRootNameTable(related.root)) {
                if (!goOn) return;
                if (listed.count(serverSideName) || !isPlainShortName(shortName)) continue;
                ArchiveRecordPtr record = related.cache->lookupArchiveInfo(shortName);
                if (!record) continue;
                std::string fileName = related.folder + shortName;
                LONG status = app.getFileStatus(record.get(), fileName);
                if (!appliesToRelatedFile(status)) continue;
                tell(true, status, fileName);
                app.getLog().logFormatted("\tAdded file: %s", fileName.c_str());
            }
        }
    }

    // A related file joins the list only where the command could act on it:
    // a check-out on a file not out to this user, a check-in or an undo on
    // one that is, any other command on a controlled file; never on a
    // removed one.
    bool appliesToRelatedFile(LONG status) const {
        if (status == 0 || (status & SCC_STATUS_DELETED)) return false;
        switch (command) {
        case SCC_COMMAND_CHECKOUT:
            return !(status & SCC_STATUS_OUTBYUSER);
        case SCC_COMMAND_CHECKIN:
        case SCC_COMMAND_UNCHECKOUT:
            return (status & SCC_STATUS_OUTBYUSER) != 0;
        default:
            return true;
        }
    }

    ProviderApp& app;
    SCCCOMMAND command = SCC_COMMAND_GET;
    POPLISTFUNC populate;
    void* callerData;
    bool goOn = true;
    std::set<std::string> listed;      // server-side names of the remembered files
    std::map<std::string, Root> roots;  // by the server-side name of the root
};

}  // namespace

SCCRTN SCCAPI SccQueryInfo(void* pvContext, LONG nFiles, LPCSTR* lpFileNames, LPLONG lpStatus) {
    std::string firstLine = formatText("SccQueryInfo for %d files", static_cast<int>(nFiles));
    const IdeOutput output(pvContext);
    return runEntryPoint("SccQueryInfo", firstLine, output, [&](ProviderApp& app) {
        app.listFolders(foldersNamed(nFiles, lpFileNames, true));
        FileProgress progress(output, "Reading the status of", nFiles);
        FolderCache folders(app);
        WorkfileChecks checks(app, nFiles, lpStatus);
        for (LONG i = 0; i < nFiles; ++i) {
            const char* name = lpFileNames[i] ? lpFileNames[i] : "";
            const std::string_view fullName = name;
            if (!progress.next(i, fullName)) break;
            app.logMessage(fullName);
            app.logMessage(shortFileName(fullName));
            DirectoryManagerProxy* cache = nullptr;
            lpStatus[i] = statusOrZero(app, output, name, [&]() -> LONG {
                cache = folders.of(fullName);
                if (!cache) app.getLog().logFormatted("\tno directory manager found for: '%s'", name);
                return SCC_STATUS_NOTCONTROLLED;
            });
            checks.add(i, name, cache);
        }
        checks.finish();
        return progress.result(SCC_OK);
    });
}

SCCRTN SCCAPI SccQueryInfoEx(void* pvContext, LONG nFiles, LPCSTR* lpFileNames, LPLONG lpStatus,
                             QUERYINFOEXFUNC lpCallback, void* pvCallerData) {
    return runEntryPoint("SccQueryInfoEx", [&](ProviderApp& app) {
        std::array<char, ProviderApp::tipRevisionBufferSize> tipRevision{};
        SCCRTN result = SccQueryInfo(pvContext, nFiles, lpFileNames, lpStatus);
        if (result != SCC_OK || !lpCallback) return result;
        for (LONG i = 0; i < nFiles; ++i) {
            tipRevision[0] = '\0';
            app.getTipRevisionInfo(text(lpFileNames[i]), tipRevision.data());
            SccQueryInfoExRecord record{};
            record.size = queryInfoExRecordSize;
            record.reserved2 = 1;
            record.fileName = lpFileNames[i];
            record.tipRevision = tipRevision.data();
            if (!lpCallback(pvCallerData, &record)) return static_cast<SCCRTN>(SCC_I_OPERATIONCANCELED);
        }
        return result;
    });
}

SCCRTN SCCAPI SccDirQueryInfo(void* pvContext, LONG nDirs, LPCSTR* lpDirNames, LPLONG lpStatus) {
    const IdeOutput output(pvContext);
    return runEntryPoint("SccDirQueryInfo", output, [&](ProviderApp& app) {
        app.listFolders(foldersNamed(nDirs, lpDirNames, false));
        for (LONG i = 0; i < nDirs; ++i) {
            std::string folder = text(lpDirNames[i]);
            lpStatus[i] = statusOrZero(app, output, folder.c_str(), [&]() -> LONG {
                DirectoryManagerProxy* cache = app.directoryManagerForDirectory(folder);
                if (!cache) return SCC_DIRSTATUS_NOTCONTROLLED;
                return cache->getArchiveCount() > 0 ? SCC_DIRSTATUS_CONTROLLED : SCC_DIRSTATUS_EMPTYPROJ;
            });
            logControlled(app, folder.c_str(), lpStatus[i]);
        }
        return SCC_OK;
    });
}

SCCRTN SCCAPI SccPopulateList(void* pvContext, SCCCOMMAND nCommand, LONG nFiles, LPCSTR* lpFileNames,
                              POPLISTFUNC pfnPopulate, void* pvCallerData, LPLONG lpStatus, LONG fOptions) {
    std::string firstLine = formatText("SccPopulateList, nFiles: %d", static_cast<int>(nFiles));
    return runEntryPoint("SccPopulateList", firstLine, IdeOutput(pvContext), [&](ProviderApp& app) {
        if (pvContext) app.logMessage(static_cast<ProviderContext*>(pvContext)->appendedPath);
        app.getLog().logFormatted("\tdwFlags: %x; nFiles: %d", static_cast<unsigned>(fOptions),
                                  static_cast<int>(nFiles));
        app.getUserName();  // before a login: the whole call fails
        app.listFolders(foldersNamed(nFiles, lpFileNames, !(fOptions & SCC_PL_DIR)));
        PopulatedList list(app, pfnPopulate, pvCallerData);
        if (fOptions & SCC_PL_DIR)
            list.listDirectories(nFiles, lpFileNames);
        else
            list.listFiles(nCommand, nFiles, lpFileNames, lpStatus);
        return SCC_OK;
    });
}
