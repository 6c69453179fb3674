// The status query as an IDE makes it when it opens a large solution:
// - QueryInfo/D: SccQueryInfo over D directories of 100 unchanged workfiles
//   (D = 100: 10,000 files; smaller D for the curve the report plots),
//   registered, their digests stored, against its limit, one
//   file-status call per file of the same files timed in the same loop;
//   x_status is the query's time over the limit's. Aim: within 2 times.
//   x_git_status compares it with `git status` on a repository of the same
//   files (what a user would pick instead); reported only, when git is there.
#include "BenchSupport.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "provider/dialogs/ScriptedDialogFrontEnd.h"
#include "provider/entry/ProviderApp.h"
#include "provider/entry/msscci.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "tests/unit/exchange/ScriptedServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

extern char** environ;

namespace {

constexpr const char* serverName = "BenchServer";
constexpr const char* projectName = "Accounting";
constexpr int filesPerDirectory = 100;

std::string directoryName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "module%02d", index);
    return name;
}

std::string fileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "LedgerEntry%03d.cpp", index);
    return name;
}

std::string contentOf(int directory, int file) {
    return "// ledger entry\r\nint entry" + std::to_string(directory * filesPerDirectory + file) + " = 0;\r\n";
}

// A property value as the properties reader reads it back.
std::string escaped(const std::string& value) {
    std::string text;
    for (char c : value) {
        if (c == '\\' || c == ':') text += '\\';
        text += c;
    }
    return text;
}

// Seconds of one run of a program with its output thrown away; nothing when
// it cannot be run or fails.
std::optional<double> runSeconds(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return seconds;
}

// The provider's core logged in as user bench, its project Accounting at a
// folder of directories of 100 workfiles each, and a scripted server on
// loopback that answers the login and lists each directory with the
// archives of its workfiles. No logging switch.
class Installation {
public:
    explicit Installation(int directoryCount)
        : directoryCount(directoryCount),
          folder(std::filesystem::temp_directory_path() / ("zarn-statusbench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "zarnProjectProperties");
        std::filesystem::create_directories(folder / "zarnUserData");
        std::ofstream(folder / "zarnProjectProperties" / (std::string("zarn.servername.") + serverName + ".properties"))
            << "ZARN_SERVER_IP_ADDRESS=127.0.0.1\r\nZARN_IDE_PORT=" << server.port << "\r\n";
        std::ofstream(folder / "zarnUserData" / "zarn.userlocations.bench.properties")
            << serverName << "_" << projectName << "__ZARN_WORKFILELOCATION="
            << escaped(platform::files::windowsPath((folder / "work").string())) << "\r\n";
        writeWorkfiles();

        if (!ProviderApp::load(platform::files::windowsPath((folder / "ZARNEnterpriseSCC.dll").string())))
            throw std::runtime_error("the provider did not load");
        auto frontEnd = std::make_unique<ScriptedDialogFrontEnd>();
        frontEnd->addLoginAnswers({std::string(serverName), std::string("bench"), "secret", true});
        DialogFrontEnd::install(std::move(frontEnd));
        responder.start([this] { respond(); });
        char name[SCC_NAME_LEN + 1], label[SCC_AUXLABEL_LEN + 1];
        LONG caps, checkoutCommentLen, commentLen;
        if (SccInitialize(&context, nullptr, "bench", name, &caps, label, &checkoutCommentLen, &commentLen) != SCC_OK)
            throw std::runtime_error("the login failed");
    }
    ~Installation() {
        SccUninitialize(context);
        ProviderApp::unload();  // closes the connection, which ends the responder
        responder.join();
        DialogFrontEnd::install(nullptr);
        std::filesystem::remove_all(folder);
    }

    const std::vector<std::string>& workfileNames() const { return names; }
    std::filesystem::path workFolder() const { return folder / "work"; }

private:
    void writeWorkfiles() {
        for (int d = 0; d < directoryCount; ++d) {
            std::filesystem::path directory = folder / "work" / directoryName(d);
            std::filesystem::create_directories(directory);
            for (int f = 0; f < filesPerDirectory; ++f) {
                std::filesystem::path path = directory / fileName(f);
                std::ofstream(path, std::ios::binary) << contentOf(d, f);
                // Older than the current second, so that their stored digests are trusted.
                auto written = std::filesystem::last_write_time(path);
                std::filesystem::last_write_time(path, written - std::chrono::seconds(10));
                names.push_back(platform::files::windowsPath(path.string()));
            }
        }
    }

    ServerResponseRegisterClientListener listingOf(const std::string& appendedPath) const {
        ServerResponseRegisterClientListener listing;
        listing.projectName = projectName;
        listing.viewName = "Trunk";
        listing.appendedPath = appendedPath;
        int d = std::stoi(appendedPath.substr(std::string("module").size()));
        for (int f = 0; f < filesPerDirectory; ++f) {
            SkinnyLogfileInfo info;
            info.shortWorkfileName = fileName(f);
            info.defaultRevisionString = "1.1";
            std::string content = contentOf(d, f);
            Sha1Digest digest = sha1Digest({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
            info.defaultRevisionDigest = std::vector<std::uint8_t>(digest.begin(), digest.end());
            listing.summaries.push_back(std::move(info));
        }
        return listing;
    }

    void respond() {
        try {
            server.accept();
            while (auto request = server.next()) {
                switch (request->getMessageType()) {
                case ClientRequestLogin::messageType: {
                    ServerResponseLogin answer;
                    answer.serverName = serverName;
                    answer.loginResult = true;
                    answer.secondLoginResult = true;
                    server.send(answer);
                    break;
                }
                case ClientRequestListProjects::messageType: {
                    ServerResponseListProjects projects;
                    projects.projectNames = std::vector<std::string>{projectName};
                    projects.projectProperties = std::vector<std::map<std::string, std::string>>(1);
                    server.send(projects);
                    break;
                }
                case ClientRequestRegisterClientListener::messageType:
                    server.send(
                        listingOf(static_cast<ClientRequestRegisterClientListener&>(*request).appendedPath.get()));
                    break;
                case ClientRequestTransactionEnd::messageType: {
                    ServerResponseTransactionEnd end;
                    end.transactionNumber = static_cast<ClientRequestTransactionEnd&>(*request).transactionNumber.get();
                    end.serverName = serverName;
                    server.send(end);
                    break;
                }
                case ClientRequestHeartBeat::messageType: {
                    ServerResponseHeartBeat heartbeat;
                    heartbeat.serverName = serverName;
                    server.send(heartbeat);
                    break;
                }
                }
            }
        } catch (const std::exception&) {
            // The provider closed the connection while an answer was on its way.
        }
    }

    const int directoryCount;
    std::filesystem::path folder;
    ScriptedServer server;
    platform::Thread responder;
    void* context = nullptr;
    std::vector<std::string> names;
};

// A git repository of the same files, committed; nothing when git cannot be run.
bool makeGitRepository(const std::filesystem::path& work) {
    std::string at = work.string();
    return runSeconds({"git", "-C", at, "init", "-q"}) && runSeconds({"git", "-C", at, "add", "-A"}) &&
           // No packing of the 10,000 new objects left running after the commit
           // while the folder is removed.
           runSeconds({"git", "-C", at, "-c", "gc.auto=0", "-c", "user.name=bench", "-c", "user.email=bench@localhost",
                       "commit", "-q", "-m", "workfiles"}) &&
           runSeconds({"git", "-C", at, "status", "--porcelain"});  // the index refreshed once
}

// Each iteration is one query of all the files, timed alone; the status
// calls and git status follow it, so that all see the same machine.
void QueryInfo(benchmark::State& state) {
    Installation installation(static_cast<int>(state.range(0)));
    const std::vector<std::string>& names = installation.workfileNames();
    std::vector<LPCSTR> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    const LONG count = static_cast<LONG>(names.size());
    std::vector<LONG> statuses(names.size());
    // The first query registers the directories and stores every digest.
    SccQueryInfo(nullptr, count, pointers.data(), statuses.data());
    if (std::count(statuses.begin(), statuses.end(), SCC_STATUS_CONTROLLED) != count) {
        state.SkipWithError("the workfiles are not all controlled and unchanged");
        return;
    }
    bool git = makeGitRepository(installation.workFolder());
    std::string work = installation.workFolder().string();

    std::vector<double> queries, limits, gits;
    for (auto _ : state) {
        auto start = Clock::now();
        SccQueryInfo(nullptr, count, pointers.data(), statuses.data());
        double querying = secondsSince(start);
        state.SetIterationTime(querying);
        queries.push_back(querying);

        start = Clock::now();
        for (const std::string& name : names) benchmark::DoNotOptimize(platform::files::status(name));
        limits.push_back(secondsSince(start));

        if (git) {
            if (auto seconds = runSeconds({"git", "-C", work, "status", "--porcelain"}))
                gits.push_back(*seconds);
            else
                git = false;
        }
    }
    if (std::count(statuses.begin(), statuses.end(), SCC_STATUS_CONTROLLED) != count)
        state.SkipWithError("a query lost a file's status");
    state.SetItemsProcessed(state.iterations() * count);
    double query = median(queries), limit = median(limits);
    state.counters["files"] = count;
    state.counters["query_ms"] = query * 1e3;
    state.counters["status_ms"] = limit * 1e3;
    state.counters["x_status"] = query / limit;
    if (git && !gits.empty()) {
        state.counters["git_status_ms"] = median(gits) * 1e3;
        state.counters["x_git_status"] = query / median(gits);
    }
}

}  // namespace

BENCHMARK(QueryInfo)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(10)->Arg(100);

BENCHMARK_MAIN();
