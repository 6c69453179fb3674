// The connection as an IDE feels it, with the provider's core in this process
// and a server on loopback:
// - RequestExchange: the round trip of one small request exchange through
//   sendMessageAndWaitForResponse, against its limit, a bare loopback
//   ping-pong of the same bytes timed in the same loop. Aim: within 3 times.
// - CheckInFlood: 100,000 check-in notifications applied to a cache of 10,000
//   records, from the first byte sent until the last one's record is visible.
#include "BenchSupport.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "provider/connection/ClientSocket.h"
#include "provider/entry/ProviderApp.h"
#include "tests/unit/exchange/ScriptedServer.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

constexpr const char* serverName = "BenchServer";
constexpr const char* projectName = "Accounting";
constexpr const char* viewName = "Trunk";
constexpr const char* appendedPath = "src\\ledger";
constexpr int cachedRecords = 10000;
constexpr int floodSize = 100000;

std::string recordName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "LedgerEntry%05d.cpp", index);
    return name;
}

SkinnyLogfileInfo summary(int index, std::string revision) {
    SkinnyLogfileInfo info;
    info.shortWorkfileName = recordName(index);
    info.ignoredDateC = 1700000000 + index;
    info.defaultRevisionString = std::move(revision);
    info.attributeBits = 0x14;
    std::vector<std::uint8_t> digest(20);
    for (int b = 0; b < 20; ++b) digest[b] = static_cast<std::uint8_t>(index * 13 + b);
    info.defaultRevisionDigest = digest;
    return info;
}

ServerResponseRegisterClientListener directoryListing() {
    ServerResponseRegisterClientListener listing;
    listing.projectName = projectName;
    listing.viewName = viewName;
    listing.appendedPath = appendedPath;
    listing.summaries.reserve(cachedRecords);
    for (int i = 0; i < cachedRecords; ++i) listing.summaries.push_back(summary(i, "1.1"));
    return listing;
}

// The provider's core loaded with an installation folder of its own (no
// logging switch in it), connected to a scripted server on loopback whose
// responder answers what a server must for these benchmarks: each transaction
// end with its own, each heartbeat, and a registration with the listing given.
class ServedProvider {
public:
    explicit ServedProvider(ServerResponseRegisterClientListener listing = {}) : listing(std::move(listing)) {
        folder = std::filesystem::temp_directory_path() / ("zarn-connbench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!ProviderApp::load(platform::files::windowsPath((folder / "ZARNEnterpriseSCC.dll").string())))
            throw std::runtime_error("the provider did not load");
        app().setServer(serverName, "127.0.0.1", server.port);
        // The connection is made here and accepted from the listener's backlog.
        connection = app().getConnection().open();
        if (!connection) throw std::runtime_error("the provider did not connect");
        server.accept();
        responder.start([this] { respond(); });
    }
    ~ServedProvider() {
        connection.reset();
        ProviderApp::unload();  // closes the connection, which ends the responder
        responder.join();
        std::filesystem::remove_all(folder);
    }

    static ServerResponseTransactionEnd transactionEnd(std::int32_t number) {
        ServerResponseTransactionEnd end;
        end.transactionNumber = number;
        end.serverName = serverName;
        return end;
    }

    ProviderApp& app() const { return ProviderApp::instance(); }
    ScriptedServer& scriptedServer() { return server; }
    bool stillConnected() const { return connection->isConnected(); }

private:
    void respond() {
        try {
            while (auto request = server.next()) {
                switch (request->getMessageType()) {
                case ClientRequestRegisterClientListener::messageType:
                    server.send(listing);
                    break;
                case ClientRequestTransactionEnd::messageType: {
                    auto& end = static_cast<ClientRequestTransactionEnd&>(*request);
                    server.send(transactionEnd(end.transactionNumber.get()));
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

    ScriptedServer server;
    ServerResponseRegisterClientListener listing;
    std::filesystem::path folder;
    std::shared_ptr<ClientSocket> connection;
    platform::Thread responder;
};

// The small request of the exchange: the full archive information of a file.
std::unique_ptr<ClientRequestGetLogfileInfo> logfileInfoRequest() {
    auto request = std::make_unique<ClientRequestGetLogfileInfo>();
    request->projectName = projectName;
    request->viewName = viewName;
    request->appendedPath = appendedPath;
    request->shortWorkfileName = recordName(1);
    return request;
}

void append(std::vector<std::uint8_t>& bytes, const WireMessage& message) {
    auto encoded = encodeMessage(message);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
}

// The limit of an exchange: the bytes of its requests one way and of its
// answer back, over a plain loopback TCP connection with no delay on either
// end; the caller's thread on one side, a peer thread on the other.
class PingPong {
public:
    PingPong(std::vector<std::uint8_t> requests, std::vector<std::uint8_t> answer)
        : requests(std::move(requests)), answer(std::move(answer)), arrived(this->answer.size()) {
        connectLoopbackPair(client, peer);
        peerThread.start([this] {
            std::vector<std::uint8_t> taken(this->requests.size());
            while (receiveExactly(peer, taken.data(), taken.size())) sendAll(peer, this->answer.data(), this->answer.size());
        });
    }
    ~PingPong() {
        ::shutdown(client, SHUT_RDWR);  // ends the peer's wait
        peerThread.join();
        ::close(client);
        ::close(peer);
    }

    void roundTrip() {
        sendAll(client, requests.data(), requests.size());
        if (!receiveExactly(client, arrived.data(), arrived.size())) throw std::runtime_error("the ping-pong peer closed");
    }

private:
    std::vector<std::uint8_t> requests, answer, arrived;
    int client = -1, peer = -1;
    platform::Thread peerThread;
};

// Each iteration is one exchange, timed alone; a ping-pong follows it, so
// that both see the same machine. median_us and limit_us are the medians of
// the two, x_pingpong their ratio.
void RequestExchange(benchmark::State& state) {
    ServedProvider provider;
    // What the exchange puts on the wire: its transaction's three requests
    // and the responder's one answer.
    std::vector<std::uint8_t> requests, answer;
    append(requests, ClientRequestTransactionBegin(0, serverName));
    append(requests, *logfileInfoRequest());
    append(requests, ClientRequestTransactionEnd(0, serverName));
    append(answer, ServedProvider::transactionEnd(0));
    PingPong limit(std::move(requests), std::move(answer));
    std::vector<double> exchanges, pingPongs;
    exchanges.reserve(static_cast<std::size_t>(state.max_iterations));
    pingPongs.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        auto request = logfileInfoRequest();
        auto start = Clock::now();
        provider.app().sendMessageAndWaitForResponse(std::move(request));
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        exchanges.push_back(seconds);

        start = Clock::now();
        limit.roundTrip();
        pingPongs.push_back(secondsSince(start));
    }
    // An exchange on a broken connection returns at once and would flatter the figure.
    if (!provider.stillConnected()) state.SkipWithError("the connection broke during the exchanges");
    double exchangeMedian = median(exchanges), limitMedian = median(pingPongs);
    state.counters["median_us"] = exchangeMedian * 1e6;
    state.counters["limit_us"] = limitMedian * 1e6;
    state.counters["x_pingpong"] = limitMedian > 0 ? exchangeMedian / limitMedian : 0;
}

std::string floodRevision(int round, int index) { return std::to_string(round + 1) + "." + std::to_string(index + 1); }

// The check-ins of one flood, each a new revision of one of the cached records.
std::vector<std::uint8_t> checkInFlood(int round) {
    std::vector<std::uint8_t> bytes;
    ServerNotificationCheckIn checkIn;
    checkIn.projectName = projectName;
    checkIn.viewName = viewName;
    checkIn.appendedPath = appendedPath;
    for (int i = 0; i < floodSize; ++i) {
        checkIn.summary = summary(i % cachedRecords, floodRevision(round, i));
        append(bytes, checkIn);
    }
    return bytes;
}

bool showsRevision(DirectoryManagerProxy& cache, const std::string& name, const std::string& revision) {
    ArchiveRecordPtr record = cache.lookupArchiveInfo(name);
    return record && record->getSummary().defaultRevisionString.get() == revision;
}

// Each iteration is one flood, encoded before its clock starts; median_per_s
// is the median rate of the floods.
void CheckInFlood(benchmark::State& state) {
    ServedProvider provider(directoryListing());
    DirectoryManagerProxy& cache = provider.app().lookupDirectoryManager(projectName, viewName, appendedPath);
    if (cache.getArchiveCount() != cachedRecords) {
        state.SkipWithError("the directory's listing did not arrive");
        return;
    }
    const std::string lastName = recordName((floodSize - 1) % cachedRecords);
    std::vector<double> rates;
    int round = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> flood = checkInFlood(round);
        const std::string lastRevision = floodRevision(round++, floodSize - 1);
        auto start = Clock::now();
        provider.scriptedServer().sendBytes(flood);
        // Looked at with pauses, so that the looking does not keep the receive
        // thread from the cache's lock.
        while (!showsRevision(cache, lastName, lastRevision) && provider.stillConnected())
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        rates.push_back(floodSize / seconds);
    }
    if (!provider.stillConnected() || cache.getArchiveCount() != cachedRecords)
        state.SkipWithError("the flood broke the connection or the cache");
    state.SetItemsProcessed(state.iterations() * floodSize);
    state.counters["median_per_s"] = median(rates);
}

BENCHMARK(RequestExchange)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckInFlood)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
