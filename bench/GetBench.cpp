// SccGet as an IDE makes it, with the provider's core in this process logged
// in to a zarn-server on loopback (a fresh store, started here):
// - ManyFiles: one SccGet of 1,000 source files of 4 KiB, against its
//   limit, 1,000 bare loopback exchanges carrying the same bytes each way
//   (the provider's requests, the server's answers), timed in the same loop.
//   x_limit is the get's time over the limit's. Aim: within 3 times.
// - OneLargeFile: one SccGet of a 100 MiB binary file, against a bare
//   loopback transfer of the same bytes followed by writing them to a file
//   beside the workfile; x_limit as above. Aim: within 2 times.
//   peak_growth_mib is the most this process's resident memory (the
//   server's included) rose above where it stood before the get (VmHWM
//   after the get, reset before it, less VmRSS before it), x_file_size that
//   growth over the file's size. Aim: at most 1.1 times.
//   server_peak_growth_mib is the same for the server's process: a content
//   it reads while it sends it is never held whole.
//   A short pass (--benchmark_min_time below 0.1 s, as in CI) gets an 8 MiB
//   file instead.
// Each get starts with its workfiles missing; they are removed between
// iterations, off the clock.
#include "BenchSupport.h"
#include "LoggedInProvider.h"
#include "platform/sync.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* serverName = LoggedInProvider::serverName;
constexpr const char* userName = LoggedInProvider::userName;
constexpr int manyFiles = 1000;
constexpr std::size_t smallFileSize = 4096;
constexpr std::size_t largeFileSize = 100u << 20;
constexpr std::size_t shortPassLargeFileSize = 8u << 20;
const server::DirectoryKey manyDirectory{"P", "Trunk", "many"};
const server::DirectoryKey largeDirectory{"P", "Trunk", "large"};
constexpr const char* largeName = "assets.bin";

std::string fileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Ledger%04d.cpp", index);
    return name;
}

// A source file of exactly 4 KiB, lines of code with no keyword in them.
std::string sourceOf(int index) {
    std::string text = "// ledger entry " + std::to_string(index) + "\r\n";
    for (int line = 0; text.size() < smallFileSize; ++line)
        text += "int entry" + std::to_string(index) + "_" + std::to_string(line) + " = " + std::to_string(line) +
                ";\r\n";
    text.resize(smallFileSize);
    return text;
}

// Bytes with NUL among them, which makes the server keep the file binary.
std::string binaryContent(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Of this process ("self") or another one of ours, by its number.
std::size_t statusKilobytes(const char* key, const std::string& process = "self") {
    std::ifstream in("/proc/" + process + "/status");
    std::string status{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto at = status.find(key);
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + std::strlen(key)));
}

// Sets VmHWM back to the current VmRSS; false when the system does not let it.
bool resetPeakResident(const std::string& process = "self") {
    std::ofstream clear("/proc/" + process + "/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void append(std::vector<std::uint8_t>& bytes, const WireMessage& message) {
    auto encoded = encodeMessage(message);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
}

// The provider logged in to a server whose store holds the files of both
// benchmarks, added through the protocol.
class Installation : public LoggedInProvider {
public:
    explicit Installation(std::size_t largeSize)
        : LoggedInProvider([largeSize](LoggedInProvider& served) { addFiles(served, largeSize); }), largeSize(largeSize) {
        for (int i = 0; i < manyFiles; ++i) manyNames.push_back(workfileName(manyDirectory, fileName(i)));
        largeWorkfile = workfileName(largeDirectory, largeName);
    }

    // What one get of `name` puts on the wire: the transaction's requests as
    // the provider fills them, and the server's answers with its begin and end.
    struct Exchange {
        std::vector<std::uint8_t> requests, answers;
    };
    Exchange exchangeOf(const server::DirectoryKey& directory, const std::string& name) const {
        Exchange bytes;
        ClientRequestGetRevision get = request::get(directory, name);
        auto& args = get.commandArgs;
        args.userName = userName;
        args.workfileName = args.fullWorkfileName = workfileName(directory, name);
        append(bytes.requests, ClientRequestTransactionBegin(0, serverName));
        append(bytes.requests, get);
        append(bytes.requests, ClientRequestTransactionEnd(0, serverName));
        Answers answers = client()->exchange(get);
        the<ServerResponseGetRevision>(answers);
        ServerResponseTransactionBegin begin;
        begin.serverName = "test-server";
        append(bytes.answers, begin);
        for (const auto& answer : answers) append(bytes.answers, *answer);
        ServerResponseTransactionEnd end;
        end.serverName = "test-server";
        append(bytes.answers, end);
        return bytes;
    }

    std::vector<std::string> manyNames;
    std::string largeWorkfile;
    const std::size_t largeSize;

private:
    // Added in batches of pipelined transactions, so that their commits
    // share the disk's flushes.
    static void addFiles(LoggedInProvider& served, std::size_t largeSize) {
        auto adder = served.client();
        constexpr int batch = 100;
        for (int first = 0; first < manyFiles; first += batch) {
            std::vector<int> numbers;
            for (int i = first; i < std::min(manyFiles, first + batch); ++i)
                numbers.push_back(adder->sendTransaction(request::create(manyDirectory, fileName(i), sourceOf(i))));
            for (int number : numbers) the<ServerResponseCreateArchive>(adder->awaitTransaction(number));
        }
        the<ServerResponseCreateArchive>(
            adder->exchange(request::create(largeDirectory, largeName, binaryContent(largeSize))));
    }
};

std::size_t largeSizeOfRun = largeFileSize;
std::unique_ptr<Installation> theInstallation;  // made by the first benchmark, ended before main returns

Installation& installation() {
    if (!theInstallation) theInstallation = std::make_unique<Installation>(largeSizeOfRun);
    return *theInstallation;
}

// The limit of a get: the bytes of its requests one way and of the answers
// back, over a plain loopback TCP connection with no delay on either end;
// the caller's thread on one side, a peer thread that does nothing else on
// the other. What arrives lands in a buffer of its whole size, touched once
// beforehand.
class LoopbackExchange {
public:
    explicit LoopbackExchange(Installation::Exchange exchange)
        : bytes(std::move(exchange)), arrived(bytes.answers.size(), 1) {
        connectLoopbackPair(client, peer);
        peerThread.start([this] {
            std::vector<std::uint8_t> taken(bytes.requests.size());
            try {
                while (receiveExactly(peer, taken.data(), taken.size()))
                    sendAll(peer, bytes.answers.data(), bytes.answers.size());
            } catch (const std::exception&) {
            }
        });
    }
    ~LoopbackExchange() {
        ::shutdown(client, SHUT_RDWR);  // ends the peer's wait
        peerThread.join();
        ::close(client);
        ::close(peer);
    }

    std::size_t answerSize() const { return bytes.answers.size(); }

    void roundTrip() {
        sendAll(client, bytes.requests.data(), bytes.requests.size());
        if (!receiveExactly(client, arrived.data(), arrived.size())) throw std::runtime_error("the peer closed");
    }
    // The round trip, and what arrived written to the file.
    void roundTripInto(const std::filesystem::path& file) {
        roundTrip();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(arrived.data()), static_cast<std::streamsize>(arrived.size()));
        out.close();
        if (!out) throw std::runtime_error("the limit's file could not be written");
    }

private:
    Installation::Exchange bytes;
    std::vector<std::uint8_t> arrived;
    int client = -1, peer = -1;
    platform::Thread peerThread;
};

void removeWorkfiles(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool allWritten(const Installation& served) {
    for (int i : {0, manyFiles / 2, manyFiles - 1})
        if (std::filesystem::file_size(served.nativeFolder(manyDirectory) / fileName(i)) != smallFileSize) return false;
    return true;
}

void ManyFiles(benchmark::State& state) {
    Installation& served = installation();
    std::vector<LPCSTR> names;
    for (const std::string& name : served.manyNames) names.push_back(name.c_str());
    const LONG count = static_cast<LONG>(names.size());
    LoopbackExchange limit(served.exchangeOf(manyDirectory, fileName(0)));
    // The first get registers the directory, whose listing comes with it.
    if (SccGet(nullptr, nullptr, count, names.data(), 0, nullptr) != SCC_OK) {
        state.SkipWithError("the first get failed");
        return;
    }
    std::vector<double> gets, limits;
    for (auto _ : state) {
        removeWorkfiles(served.nativeFolder(manyDirectory));
        auto start = Clock::now();
        SCCRTN result = SccGet(nullptr, nullptr, count, names.data(), 0, nullptr);
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        gets.push_back(seconds);
        if (result != SCC_OK || !allWritten(served)) {
            state.SkipWithError("a get did not write its workfiles");
            return;
        }

        start = Clock::now();
        for (int i = 0; i < manyFiles; ++i) limit.roundTrip();
        limits.push_back(secondsSince(start));
    }
    state.SetItemsProcessed(state.iterations() * count);
    double get = median(gets), bare = median(limits);
    state.counters["files"] = count;
    state.counters["answer_bytes"] = static_cast<double>(limit.answerSize());
    state.counters["files_per_s"] = count / get;
    state.counters["limit_files_per_s"] = count / bare;
    state.counters["x_limit"] = get / bare;
}

void OneLargeFile(benchmark::State& state) {
    Installation& served = installation();
    const std::size_t size = served.largeSize;
    LPCSTR names[] = {served.largeWorkfile.c_str()};
    const std::filesystem::path workfile = served.nativeFolder(largeDirectory) / largeName;
    std::vector<double> gets, limits;
    double peakGrowth = 0, serverPeakGrowth = 0;
    const std::string serverProcess = std::to_string(served.process().pid());
    {
        LoopbackExchange limit(served.exchangeOf(largeDirectory, largeName));
        limit.roundTrip();  // its pages in place
        // The directory registered, off the clock.
        if (SccGet(nullptr, nullptr, 1, names, 0, nullptr) != SCC_OK) {
            state.SkipWithError("the first get failed");
            return;
        }
        for (auto _ : state) {
            removeWorkfiles(workfile.parent_path());
            // Memory freed earlier goes back to the system first, so that the
            // get's growth shows even where it reuses it.
            ::malloc_trim(0);
            bool reset = resetPeakResident() && resetPeakResident(serverProcess);
            std::size_t before = statusKilobytes("VmRSS:");
            std::size_t serverBefore = statusKilobytes("VmRSS:", serverProcess);
            auto start = Clock::now();
            SCCRTN result = SccGet(nullptr, nullptr, 1, names, 0, nullptr);
            double seconds = secondsSince(start);
            std::size_t peak = statusKilobytes("VmHWM:");
            std::size_t serverPeak = statusKilobytes("VmHWM:", serverProcess);
            state.SetIterationTime(seconds);
            gets.push_back(seconds);
            std::error_code missing;
            if (result != SCC_OK || std::filesystem::file_size(workfile, missing) != size) {
                state.SkipWithError("the get did not write its workfile");
                return;
            }
            if (!reset) {
                state.SkipWithError("the peak of resident memory cannot be reset here");
                return;
            }
            peakGrowth = std::max(peakGrowth, 1024.0 * static_cast<double>(peak > before ? peak - before : 0));
            serverPeakGrowth = std::max(
                serverPeakGrowth, 1024.0 * static_cast<double>(serverPeak > serverBefore ? serverPeak - serverBefore : 0));

            start = Clock::now();
            limit.roundTripInto(workfile.parent_path() / "limit.bin");
            limits.push_back(secondsSince(start));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    double get = median(gets), bare = median(limits);
    state.counters["file_mib"] = static_cast<double>(size) / (1 << 20);
    state.counters["get_mib_per_s"] = static_cast<double>(size) / (1 << 20) / get;
    state.counters["limit_mib_per_s"] = static_cast<double>(size) / (1 << 20) / bare;
    state.counters["x_limit"] = get / bare;
    state.counters["peak_growth_mib"] = peakGrowth / (1 << 20);
    state.counters["x_file_size"] = peakGrowth / static_cast<double>(size);
    state.counters["server_peak_growth_mib"] = serverPeakGrowth / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of a megabyte and more are mapped for themselves and unmapped
    // when freed, which is when the system records the peak of resident
    // memory; the pages of a thread's arena given back would go unseen.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (shortPass(argc, argv)) largeSizeOfRun = shortPassLargeFileSize;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("ManyFiles", ManyFiles)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OneLargeFile", OneLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    theInstallation.reset();
    benchmark::Shutdown();
    return 0;
}
