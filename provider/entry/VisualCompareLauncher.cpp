/*
 * Turns a user-configured command template into one run of an external program on two files.
 * launch and launchIfDifferent both end in run, which has fetchRevision get each needed revision
 * from the server into a temporary file, optionally asks a callback whether the files differ, and
 * then has runTool start the program and wait for it. The list of temporary files is filled during
 * fetching and emptied from disk by run itself, after success and failure alike. visualCompareFor
 * wraps all this in a callback for dialogs.
 */
#include "provider/entry/VisualCompareLauncher.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "provider/TextException.h"
#include "provider/config/Log.h"
#include "provider/config/PropertyFile.h"
#include "provider/config/UserFiles.h"
#include "provider/dialogs/DialogFrontEnd.h"
#include "provider/entry/ProviderApp.h"

#include <cctype>

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// For the template "cmp.exe file1Name file2Name /r", first is 8 and second is 18, so toolPath
// becomes "cmp.exe" and the arguments are the two quoted names followed by " /r". The placeholders
// only mark positions; the real names are written anew.
std::optional<CompareCommand> compareCommand(const std::string& commandTemplate, const std::string& leftFile,
                                             const std::string& rightFile) {
    auto first = commandTemplate.find("file1Name");
    if (first == std::string::npos || first == 0) return std::nullopt;
    // The search starts at the first placeholder, so a template that names file2Name only before
    // file1Name yields nothing.
    auto second = commandTemplate.find("file2Name", first);
    if (second == std::string::npos) return std::nullopt;

    CompareCommand command;
    // One character before the placeholder, normally the separating blank, is left out of the
    // path.
    command.toolPath = commandTemplate.substr(0, first - 1);
    // A path the user quoted himself is quoted once, when it is started.
    if (command.toolPath.size() >= 2 && command.toolPath.front() == '"' && command.toolPath.back() == '"')
        command.toolPath = command.toolPath.substr(1, command.toolPath.size() - 2);
    command.arguments = quoted(leftFile);
    command.arguments += ' ';
    command.arguments += quoted(rightFile);
    // Text attached to the second placeholder, such as a closing quote, is skipped up to the next
    // blank, since the right file name already brings its own quotes.
    auto extra = commandTemplate.find(' ', second);
    if (extra != std::string::npos) command.arguments += ' ' + commandTemplate.substr(extra);
    if (command.toolPath.find(' ') != std::string::npos)
        command.toolPath = platform::files::shortPathName(command.toolPath);
    return command;
}

// Revision "1.4.2" of "C:\src\main.cpp" gives ".1.4.2.cpp", so the compare tool still sees the
// file type. A workfile called ".profile" adds no extension.
std::string tempFileSuffix(const std::string& revision, const std::string& workfileName) {
    // Anything but digits and dots could lead the name out of the folder.
    std::string suffix = ".";
    for (char c : revision)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') suffix += c;
    // The name's own extension: a dot in a folder name is none.
    auto cut = workfileName.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? workfileName : workfileName.substr(cut + 1);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) suffix += name.substr(dot);
    return suffix;
}

// twoRevisions, not an empty secondRevision, decides what run takes as the right-hand file.
VisualCompareLauncher::VisualCompareLauncher(ProviderApp& app, DirectoryManagerProxy* cache, std::string firstRevision,
                                             std::string workfileName)
    : app(app),
      cache(cache),
      firstRevision(std::move(firstRevision)),
      workfileName(std::move(workfileName)),
      twoRevisions(false) {}

VisualCompareLauncher::VisualCompareLauncher(ProviderApp& app, DirectoryManagerProxy* cache, std::string firstRevision,
                                             std::string secondRevision, std::string workfileName)
    : app(app),
      cache(cache),
      firstRevision(std::move(firstRevision)),
      secondRevision(std::move(secondRevision)),
      workfileName(std::move(workfileName)),
      twoRevisions(true) {}

void VisualCompareLauncher::launch() noexcept { run(nullptr, true); }

bool VisualCompareLauncher::launchIfDifferent(const Difference& differ, bool show) noexcept {
    return run(&differ, show);
}

// Without a cache there is no project to fetch from, so nothing is started and the answer is yes.
bool VisualCompareLauncher::run(const Difference* differ, bool show) noexcept {
    if (!cache) return true;
    std::vector<std::string> madeFiles;
    // Stays true when a fetch or the callback throws, which is how a failure comes to be answered
    // as a difference.
    bool differs = true;
    try {
        auto tell = [&](const std::string& text) {
            app.logMessage(text);
            if (show) DialogFrontEnd::current().showMessage(text);
        };
        try {
            std::string leftFile = fetchRevision(firstRevision, madeFiles);
            // The user's own workfile is used in place and never enters madeFiles, so the removal
            // below cannot touch it.
            std::string rightFile = twoRevisions ? fetchRevision(secondRevision, madeFiles) : workfileName;
            if (differ) differs = (*differ)(leftFile, rightFile);
            if (differs && show) runTool(leftFile, rightFile);
        } catch (const std::exception& failure) {
            tell(formatText("The visual compare of '%s' failed: '%s'", workfileName.c_str(), failure.what()));
        } catch (...) {
            tell(formatText("The visual compare of '%s' failed.", workfileName.c_str()));
        }
    } catch (...) {
        // Not even the failure could be told; the files still go.
    }
    // runTool returns only after waiting for the tool, so the files are still there while it reads
    // them.
    for (const std::string& file : madeFiles) app.getTemporaryFiles().remove(file);
    return differs;
}

std::string VisualCompareLauncher::fetchRevision(const std::string& revision, std::vector<std::string>& madeFiles) {
    std::string tempFile = app.getTemporaryFiles().make(tempFileSuffix(revision, workfileName), workfileName);
    // Recorded before the request is sent, so that the file is also removed when the fetch fails.
    madeFiles.push_back(tempFile);
    auto cut = workfileName.find_last_of('\\');
    auto request = std::make_unique<ClientRequestGetRevision>();
    request->projectName = cache->getProjectName();
    request->viewName = cache->getViewName();
    request->appendedPath = cache->getAppendedPath();
    GetRevisionCommandArgs& args = request->commandArgs;
    // The temporary file stands as the workfile of this request, while the full and short names
    // still identify the real one.
    args.workfileName = tempFile;
    args.fullWorkfileName = workfileName;
    args.shortWorkfileName = cut == std::string::npos ? workfileName : workfileName.substr(cut + 1);
    args.revisionString = revision;
    args.userName = app.getUserName();
    std::string reason;
    // Blocks until the exchange ends. The reason is cleared at its start, so a lost connection
    // without a server text gives the shorter message.
    if (app.sendMessageAndWaitForResponse(std::move(request), &reason) != PendingRequests::Outcome::answered)
        throw TextException(reason.empty() ? formatText("Revision %s could not be fetched.", revision.c_str())
                                           : formatText("Revision %s could not be fetched: %s", revision.c_str(),
                                                        reason.c_str()));
    return tempFile;
}

void VisualCompareLauncher::runTool(const std::string& leftFile, const std::string& rightFile) {
    PropertyFile preferences(userPreferencesFileName(app.getModuleDirectory(), app.getUserName()), app.getLog());
    auto command = compareCommand(preferences.getPath(commandTemplateKey), leftFile, rightFile);
    // A template that cannot be used ends the compare silently.
    if (!command) return;
    // Taken before the tool starts, because its window may take the focus; the branch after the
    // run gives the focus back.
    void* activeWindow = platform::ui::activeWindow();
    // Quoted, so that a path with a blank and no short form still names one program.
    auto run = platform::process::runAndWait(quoted(command->toolPath) + " " + command->arguments);
    if (run.exitCode) {
        platform::ui::activateWindow(activeWindow);
        return;
    }
    std::string text =
        run.notFound
            ? formatText("The visual compare utility: '%s' cannot be found.", command->toolPath.c_str())
            : formatText("Failed to launch visual compare utility: '%s'.  errno value of: %d", command->toolPath.c_str(),
                         run.error);
    app.logMessage(text);
    DialogFrontEnd::current().showMessage(text);
}

// The returned function keeps a reference to app and the bare cache pointer, so both must outlive
// it.
VisualCompare visualCompareFor(ProviderApp& app, DirectoryManagerProxy* cache) {
    return [&app, cache](const CompareRevisions& revisions) {
        if (revisions.secondRevision.empty())
            VisualCompareLauncher(app, cache, revisions.firstRevision, revisions.workfileName).launch();
        else
            VisualCompareLauncher(app, cache, revisions.firstRevision, revisions.secondRevision, revisions.workfileName)
                .launch();
    };
}
