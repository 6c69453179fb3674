// The provider across a server restart, with its core in this process
// logged in to a zarn-server on loopback and 100 directories registered
// (one file each):
// - Reconnection: the server is killed and started again on its store and
//   port; the time from its return (it listens again) until every one of
//   the 100 caches holds a fresh listing, with no IDE call. Aim: below 2 s,
//   x_aim the time over 2 s.
//   outage_call_ms: how long an exchange made while the server is down
//   takes to fail. Aim: below a second.
#include "BenchSupport.h"
#include "LoggedInProvider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int directories = 100;
constexpr double aimSeconds = 2.0;

server::DirectoryKey directory(int index) {
    char path[16];
    std::snprintf(path, sizeof path, "dir%03d", index);
    return {"P", "Trunk", path};
}

// Every directory registered, with its file listed.
void fill(LoggedInProvider& served) {
    auto adder = served.client();
    std::vector<int> numbers;
    for (int i = 0; i < directories; ++i)
        numbers.push_back(adder->sendTransaction(request::create(directory(i), "main.c", "int main;\n")));
    for (int number : numbers) the<ServerResponseCreateArchive>(adder->awaitTransaction(number));
}

std::vector<DirectoryManagerProxy*> registerAll() {
    std::vector<DirectoryManagerProxy*> caches;
    for (int i = 0; i < directories; ++i) {
        server::DirectoryKey key = directory(i);
        caches.push_back(&ProviderApp::instance().lookupDirectoryManager(key.project, key.view,
                                                                          key.appendedPath));
    }
    return caches;
}

void Reconnection(benchmark::State& state) {
    LoggedInProvider served(fill);
    std::vector<DirectoryManagerProxy*> caches = registerAll();
    for (DirectoryManagerProxy* cache : caches)
        if (!cache->findArchiveInfo("main.c")) {
            state.SkipWithError("a directory was not listed");
            return;
        }
    std::vector<double> returns, outageCalls;
    for (auto _ : state) {
        // A listing replaces every record, so a record not seen before is a fresh one.
        std::vector<ArchiveRecordPtr> before;
        for (DirectoryManagerProxy* cache : caches) before.push_back(cache->findArchiveInfo("main.c"));
        served.killServer();
        // The provider notices the break before the server is back.
        while (ProviderApp::instance().getConnection().open()) std::this_thread::yield();
        auto start = Clock::now();
        ProviderApp::instance().sendMessageAndWaitForResponse(std::make_unique<ClientRequestListProjects>());
        outageCalls.push_back(secondsSince(start));

        served.restartServer();
        start = Clock::now();
        for (std::size_t fresh = 0; fresh < caches.size();) {
            fresh = 0;
            for (std::size_t i = 0; i < caches.size(); ++i) {
                ArchiveRecordPtr now = caches[i]->findArchiveInfo("main.c");
                if (now && now != before[i]) ++fresh;
            }
            if (secondsSince(start) > 60) {
                state.SkipWithError("the caches were not listed again within a minute");
                return;
            }
            if (fresh < caches.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        returns.push_back(seconds);
    }
    double back = median(returns);
    state.counters["directories"] = directories;
    state.counters["return_to_current_s"] = back;
    state.counters["x_aim"] = back / aimSeconds;
    state.counters["outage_call_ms"] = median(outageCalls) * 1000;
}

}  // namespace

BENCHMARK(Reconnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
