// The external compare tool the user configured, started on a revision and
// the workfile, or on two revisions, each revision fetched into a temporary
// file that is removed when the tool has ended.
#pragma once

#include "provider/dialogs/VisualCompare.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DirectoryManagerProxy;
class ProviderApp;

// What a command template of the user preferences file starts: the tool
// and its arguments, each file name in double quotes. Nothing unless the
// template holds "file1Name" after its first character and "file2Name"
// after that.
struct CompareCommand {
    std::string toolPath;
    std::string arguments;
};
std::optional<CompareCommand> compareCommand(const std::string& commandTemplate, const std::string& leftFile,
                                             const std::string& rightFile);

// What a temporary file's name ends in for a revision of the workfile: "." and the
// revision's digits and dots, then the extension of the workfile's own name
// (from its last "." unless that is its first character).
std::string tempFileSuffix(const std::string& revision, const std::string& workfileName);

class VisualCompareLauncher {
public:
    static constexpr const char* commandTemplateKey = "ZARN_ExternalVisualCompareCommandLineTag";

    // A revision against the workfile.
    VisualCompareLauncher(ProviderApp& app, DirectoryManagerProxy* cache, std::string firstRevision,
                          std::string workfileName);
    // Two revisions against each other.
    VisualCompareLauncher(ProviderApp& app, DirectoryManagerProxy* cache, std::string firstRevision,
                          std::string secondRevision, std::string workfileName);

    // Fetches, runs the tool and waits for it, removes the temporary files.
    // Any failure is shown to the user and logged, never thrown.
    void launch() noexcept;
    // The same when some differences do not count: given the fetched left
    // file and the right one, `differ` tells whether others remain, and only
    // then is the tool started, and only when `show`; without it a failure is
    // logged alone. Answers whether the files differ: a failure leaves that
    // open, and so answers yes.
    using Difference = std::function<bool(const std::string& leftFile, const std::string& rightFile)>;
    bool launchIfDifferent(const Difference& differ, bool show) noexcept;

private:
    bool run(const Difference* differ, bool show) noexcept;
    std::string fetchRevision(const std::string& revision, std::vector<std::string>& madeFiles);
    void runTool(const std::string& leftFile, const std::string& rightFile);

    ProviderApp& app;
    DirectoryManagerProxy* cache;
    std::string firstRevision;
    std::string secondRevision;
    std::string workfileName;
    bool twoRevisions;
};

// The compare a dialog's Compare button runs for files of this cache: the
// first form when no second revision is asked for.
VisualCompare visualCompareFor(ProviderApp& app, DirectoryManagerProxy* cache);
