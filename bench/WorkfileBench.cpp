// The workfile services against their limits, each measured in the same run:
// - DigestOfALargeFile: the digest of a 256 MiB workfile (16 MiB in a short
//   pass, --benchmark_min_time below 0.1) against sha1sum of the same file;
//   x_sha1sum is our throughput over its. Aim: at least 0.9.
// - ExpandAndContract: a 16 MiB text file with 10,000 keywords expanded, and
//   the expansion contracted again, against one memchr pass over the same
//   bytes; x_memchr for each. Aim: within 10 times.
// - DigestOfAStoredFile: getDigest of an unchanged file whose digest is
//   stored, against one file-status call; x_status. Aim: within 2 times.
#include "BenchSupport.h"
#include "platform/files.h"
#include "provider/workfile/CurrentWorkfileDigestManager.h"
#include "tests/unit/workfile/ArchiveFixture.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

extern char** environ;

namespace {

std::size_t largeFileSize = std::size_t(256) << 20;

// A folder of its own, removed at the end.
class BenchFolder {
public:
    BenchFolder()
        : path(std::filesystem::temp_directory_path() / ("zarn-workfilebench-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::string windows() const { return platform::files::windowsPath(path.string()) + "\\"; }

    std::filesystem::path path;
};

// A provider's digest manager on its own installation folder, logging off.
struct Digests {
    BenchFolder folder;
    Log log{folder.windows() + "zarnEnterpriseSCCClient.log", folder.windows() + "no-logging-switch"};
    KeywordExpander expander{usualKeywords()};
    CurrentWorkfileDigestManager manager{folder.windows(), [] { return std::string("bench"); }, expander, log};
};

// Seconds of one run of sha1sum on the file, its output thrown away.
double sha1sumSeconds(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "sha1sum";
    std::string file = path;
    char* arguments[] = {program, file.data(), nullptr};
    auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, program, &actions, nullptr, arguments, environ) != 0)
        throw std::runtime_error("sha1sum cannot be started");
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = secondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sha1sum failed");
    return seconds;
}

void DigestOfALargeFile(benchmark::State& state) {
    Digests digests;
    std::string native = (digests.folder.path / "large.bin").string();
    {
        std::vector<std::uint64_t> block((std::size_t(1) << 20) / 8);
        std::mt19937_64 random(7);
        std::ofstream file(native, std::ios::binary);
        for (std::size_t written = 0; written < largeFileSize; written += block.size() * 8) {
            for (auto& word : block) word = random();
            file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    std::string name = platform::files::windowsPath(native);
    sha1sumSeconds(native);  // both read from the page cache from here on
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        auto start = Clock::now();
        auto digest = digests.manager.computeAndStoreDigest(name, KeywordMode::None);
        double seconds = secondsSince(start);
        benchmark::DoNotOptimize(digest);
        state.SetIterationTime(seconds);
        ours.push_back(seconds);
        theirs.push_back(sha1sumSeconds(native));
    }
    double mebibytes = static_cast<double>(largeFileSize) / (1 << 20);
    state.counters["MiB"] = mebibytes;
    state.counters["MiB_per_s"] = mebibytes / median(ours);
    state.counters["sha1sum_MiB_per_s"] = mebibytes / median(theirs);
    state.counters["x_sha1sum"] = median(theirs) / median(ours);
}

constexpr std::size_t textSize = std::size_t(16) << 20;
constexpr int keywordCount = 10000;

// 16 MiB of source lines with 10,000 keywords spread evenly, one in a
// thousand of them a log block.
std::string keywordText() {
    const char* keywords[] = {"$Revision$", "$Author$",  "$Date$",  "$Header$", "$Logfile$",
                              "$FilePath$", "$Version$", "$Owner$", "$VER$",    "$Copyright$"};
    const std::string line = "    total += ledger[index] * rate; // carried over from the previous period\r\n";
    std::string text;
    text.reserve(textSize + 4096);
    std::size_t spacing = textSize / keywordCount;
    for (int k = 0; k < keywordCount; ++k) {
        std::size_t end = (static_cast<std::size_t>(k) + 1) * spacing;
        text += k % 1000 == 999 ? "// $Log$" : std::string("// ") + keywords[k % 10];
        text += "\r\n";
        while (text.size() + line.size() <= end) text += line;
        text.append(end - std::min(end, text.size()), ' ');
    }
    return text;
}

// Seconds per memchr pass over the bytes, for a byte they do not hold.
double memchrSeconds(const std::string& bytes) {
    constexpr int rounds = 20;
    const void* found = nullptr;
    for (int round = 0; round < rounds; ++round) found = std::memchr(bytes.data(), '\x7f', bytes.size());
    auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        found = std::memchr(bytes.data(), '\x7f', bytes.size());
        benchmark::DoNotOptimize(found);
    }
    return secondsSince(start) / rounds;
}

void ExpandAndContract(benchmark::State& state) {
    useUtc();
    KeywordExpander expander(usualKeywords());
    std::string text = keywordText();
    Bytes content = bytes(text);
    LogfileInfo info = receivedArchive(trunkArchive());
    std::string workfile = "C:\\work\\accounting\\src\\ledger.cpp";
    ExpansionInput input{content, &info, 0, "ledger.cpp", "", "Accounting", "src", workfile};
    double limit = memchrSeconds(text);
    // Untimed rounds first: until the allocator keeps blocks of this size,
    // each round pays for the first touch of fresh pages, which is the
    // system's cost, not the expander's.
    for (int round = 0; round < 3; ++round) {
        std::string comment;
        benchmark::DoNotOptimize(expander.contractKeywords(expander.expandKeywords(input).content.value(), comment, false));
    }
    std::vector<double> expansions, contractions;
    for (auto _ : state) {
        auto start = Clock::now();
        auto expanded = expander.expandKeywords(input).content;
        double expanding = secondsSince(start);
        if (!expanded) throw std::runtime_error("the expansion failed");
        std::string comment;
        start = Clock::now();
        auto contracted = expander.contractKeywords(*expanded, comment, false);
        double contracting = secondsSince(start);
        if (contracted != content) throw std::runtime_error("the round trip changed the content");
        state.SetIterationTime(expanding + contracting);
        expansions.push_back(expanding);
        contractions.push_back(contracting);
    }
    state.counters["memchr_ms"] = limit * 1e3;
    state.counters["expand_ms"] = median(expansions) * 1e3;
    state.counters["contract_ms"] = median(contractions) * 1e3;
    state.counters["x_memchr_expand"] = median(expansions) / limit;
    state.counters["x_memchr_contract"] = median(contractions) / limit;
}

void DigestOfAStoredFile(benchmark::State& state) {
    Digests digests;
    std::string native = (digests.folder.path / "src" / "ledger.cpp").string();
    std::filesystem::create_directories(digests.folder.path / "src");
    std::ofstream(native, std::ios::binary) << keywordText().substr(0, 64 * 1024);
    std::string name = platform::files::windowsPath(native);
    // Older than the current second, so that the stored digest is trusted.
    std::filesystem::last_write_time(native, std::filesystem::last_write_time(native) - std::chrono::seconds(10));
    digests.manager.getDigest(name, KeywordMode::Text);

    constexpr int calls = 1000;
    std::vector<double> queries, statuses;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < calls; ++call)
            benchmark::DoNotOptimize(digests.manager.getDigest(name, KeywordMode::Text));
        double querying = secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < calls; ++call) benchmark::DoNotOptimize(platform::files::status(name));
        double status = secondsSince(start);
        state.SetIterationTime(querying);
        queries.push_back(querying / calls);
        statuses.push_back(status / calls);
    }
    state.counters["getDigest_us"] = median(queries) * 1e6;
    state.counters["status_us"] = median(statuses) * 1e6;
    state.counters["x_status"] = median(queries) / median(statuses);
}

}  // namespace

BENCHMARK(DigestOfALargeFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandAndContract)->UseManualTime()->Unit(benchmark::kMillisecond);
// An iteration is 1000 queries.
BENCHMARK(DigestOfAStoredFile)->UseManualTime()->Unit(benchmark::kMillisecond);

// A short pass (CI) hashes a smaller file.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* option = "--benchmark_min_time=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0 && std::atof(argv[i] + std::strlen(option)) < 0.1)
            largeFileSize = std::size_t(16) << 20;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
