// The round trips a call over many folders or files costs on a link with
// latency: the provider's core in this process logged in to a zarn-server on
// loopback through a DelayRelay of 25 ms each way (a round trip of 50 ms),
// with its requests in flight together (the shipped window) and one after
// the other (a window of 1), side by side:
// - ColdStatus/N/W: one SccQueryInfo of a file in each of N folders that the
//   provider has no cache of yet (each run names new ones; a few runs, as
//   the server lets one connection follow 4,096 folders).
// - Get/N/W: one SccGet of N files of 1 KiB, their workfiles missing (removed
//   between runs, off the clock).
// round_trips is the call's time over the relay's round trip, measured as
// the median of one-request exchanges through it. Aim with the shipped
// window: at most 3 (plus the transfer) for every N; with a window of 1 it
// grows with N. A short pass (--benchmark_min_time below 0.1 s, as in CI)
// delays 2.5 ms each way and stops at 100.
#include "BenchSupport.h"
#include "DelayRelay.h"
#include "LoggedInProvider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr std::size_t fileSize = 1024;
const server::DirectoryKey getDirectory{"P", "Trunk", "get"};

std::chrono::microseconds delayOfRun{25000};
int largestOfRun = 1000;

std::string fileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "Entry%04d.cpp", index);
    return name;
}

// Made before the provider, whose route makes the relay, and ended after it.
struct RelayHolder {
    std::unique_ptr<DelayRelay> relay;
};

// The provider logged in through the relay to a server whose store holds the
// files of the get, added through the protocol in pipelined batches.
class Installation : private RelayHolder, public LoggedInProvider {
public:
    Installation()
        : LoggedInProvider([](LoggedInProvider& served) { addFiles(served); },
                           [this](std::uint16_t serverPort) {
                               relay = std::make_unique<DelayRelay>(serverPort, delayOfRun);
                               return relay->port();
                           }) {
        for (int i = 0; i < largestOfRun; ++i) getNames.push_back(workfileName(getDirectory, fileName(i)));
        roundTrip = measureRoundTrip();
    }

    std::vector<std::string> getNames;
    double roundTrip = 0;  // seconds

private:
    static void addFiles(LoggedInProvider& served) {
        auto adder = served.client();
        constexpr int batch = 100;
        for (int first = 0; first < largestOfRun; first += batch) {
            std::vector<int> numbers;
            for (int i = first; i < std::min(largestOfRun, first + batch); ++i)
                numbers.push_back(
                    adder->sendTransaction(request::create(getDirectory, fileName(i), std::string(fileSize, 'x'))));
            for (int number : numbers) the<ServerResponseCreateArchive>(adder->awaitTransaction(number));
        }
    }
    double measureRoundTrip() {
        WireClient client(relay->port(), 120000);
        if (!client.login(userName, password).loginResult.get()) throw std::runtime_error("login refused");
        std::vector<double> trips;
        for (int i = 0; i < 7; ++i) {
            auto start = Clock::now();
            client.exchange(request::registerFor({"P", "Trunk", "probe" + std::to_string(i)}));
            trips.push_back(secondsSince(start));
        }
        return median(trips);
    }
};

std::unique_ptr<Installation> theInstallation;

Installation& installation() {
    if (!theInstallation) theInstallation = std::make_unique<Installation>();
    return *theInstallation;
}

// The call timed with the window of the benchmark's second argument.
template <class Call>
void timed(benchmark::State& state, const Call& call) {
    Installation& served = installation();
    ServerConnection& connection = ProviderApp::instance().getConnection();
    std::vector<double> times;
    for (auto _ : state) {
        connection.setWindow(static_cast<std::size_t>(state.range(1)));
        double seconds = call(served);
        connection.setWindow(ServerConnection::defaultWindow);
        if (seconds < 0) {
            state.SkipWithError("the call failed");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["n"] = static_cast<double>(state.range(0));
    state.counters["window"] = static_cast<double>(state.range(1));
    state.counters["rtt_ms"] = served.roundTrip * 1000;
    state.counters["round_trips"] = median(times) / served.roundTrip;
}

void ColdStatus(benchmark::State& state) {
    static int run = 0;
    timed(state, [&](Installation& served) {
        const int count = static_cast<int>(state.range(0));
        const std::string cold = "cold" + std::to_string(run++);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(served.workfileName({"P", "Trunk", cold + "\\d" + std::to_string(i)}, "x.cpp"));
        std::vector<LPCSTR> pointers;
        for (const std::string& name : names) pointers.push_back(name.c_str());
        std::vector<LONG> statuses(names.size());
        auto start = Clock::now();
        SCCRTN result = SccQueryInfo(nullptr, count, pointers.data(), statuses.data());
        return result == SCC_OK ? secondsSince(start) : -1.0;
    });
}

void Get(benchmark::State& state) {
    Installation& served = installation();
    std::vector<LPCSTR> names;
    for (int i = 0; i < state.range(0); ++i) names.push_back(served.getNames[static_cast<std::size_t>(i)].c_str());
    const LONG count = static_cast<LONG>(names.size());
    // The folder registered, off the clock.
    if (SccGet(nullptr, nullptr, count, names.data(), 0, nullptr) != SCC_OK) {
        state.SkipWithError("the first get failed");
        return;
    }
    timed(state, [&](Installation& served) {
        std::error_code ignored;
        std::filesystem::remove_all(served.nativeFolder(getDirectory), ignored);
        auto start = Clock::now();
        SCCRTN result = SccGet(nullptr, nullptr, count, names.data(), 0, nullptr);
        double seconds = secondsSince(start);
        bool written = std::filesystem::file_size(served.nativeFolder(getDirectory) / fileName(count - 1), ignored) ==
                       fileSize;
        return result == SCC_OK && written ? seconds : -1.0;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (shortPass(argc, argv)) {
        delayOfRun = std::chrono::microseconds(2500);
        largestOfRun = 100;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<long> windows{static_cast<long>(ServerConnection::defaultWindow), 1};
    auto* get = benchmark::RegisterBenchmark("Get", Get);
    get->UseManualTime()->Unit(benchmark::kMillisecond)->ArgNames({"n", "window"});
    for (int n = 10; n <= largestOfRun; n *= 10)
        for (long window : windows) {
            get->Args({n, window});
            // A connection may follow 4,096 folders, and each run of a cold
            // status follows n new ones: a few runs each.
            benchmark::RegisterBenchmark("ColdStatus", ColdStatus)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ArgNames({"n", "window"})
                ->Args({n, window})
                ->Iterations(n >= 1000 ? 1 : n >= 100 ? 3 : 5);
        }
    benchmark::RunSpecifiedBenchmarks();
    theInstallation.reset();
    benchmark::Shutdown();
    return 0;
}
