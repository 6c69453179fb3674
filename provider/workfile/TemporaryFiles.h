// The temporary files a compare fetches revisions into, below the
// installation folder, which the machine's users share: each user's files lie
// in a folder of his own, "ZARNTempFiles\<user>\", and a revision goes into
// its file through the handle the file was created with, never by its name,
// which another user may have redirected.
#pragma once

#include "platform/files.h"
#include "platform/sync.h"
#include "provider/config/Log.h"
#include "provider/workfile/WorkfileWriter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class TemporaryFiles {
public:
    // `userName`, the system's logon name, names the user's folder.
    TemporaryFiles(std::string moduleDirectory, const std::string& userName, Log& log);

    // "<moduleDirectory>ZARNTempFiles\<user>\ZARN<n>.tmp<suffix>", n counting
    // from 1000 (a name that exists gives way to the next n), created empty
    // for a revision of `workfileName`. Throws TextException when the folders
    // or the file cannot be made.
    std::string make(const std::string& suffix, const std::string& workfileName);
    // The workfile whose revision the file of that name receives; nothing
    // when it is no such file.
    std::optional<std::string> workfileOf(const std::string& name) const;
    // Writes the revision into the file and closes it, read-only when
    // `protect`; false when that fails (logged as a workfile's write is) or
    // the name is no such file.
    bool write(const std::string& name, const WorkfileContent& content, bool protect);
    // Removes the file, read-only or not.
    void remove(const std::string& name);

private:
    struct File {
        File(const std::string& folder, const std::string& name, std::string workfileName)
            : file(folder, name), workfileName(std::move(workfileName)) {}
        platform::files::OwnFile file;
        std::string workfileName;
    };

    std::string moduleDirectory;
    std::string userFolder;  // below moduleDirectory, no backslash at its end
    Log& log;
    mutable platform::CriticalSection lock;  // IDE threads make and remove, the receive thread writes
    int counter = 1000;
    std::map<std::string, std::unique_ptr<File>> files;  // by full name
};
