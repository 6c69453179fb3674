// zarn-server under load, through its protocol on the loopback: concurrent
// clients doing request exchanges, and one check-in notification reaching
// many listeners. The limits are measured in the same run, the ping-pong
// beside what it bounds:
// - a bare loopback ping-pong of the same message sizes, one thread per
//   connection on each side, no store, at the same concurrency;
// - one fdatasync of a small append to a file in the store's folder.
// Aims, as x_ figures (a median over its limit's median):
// - x_read: the reads' median within 2 (one client) or 5 (100 clients) of
//   the ping-pong's reads;
// - x_write: the writes' median within 2 (one client) or 3 (100 clients)
//   of the ping-pong's writes plus one fdatasync;
// - x_pingpong of NotificationFanOut: the spread from the first of 50
//   listeners to hear of a check-in to the last within 3 of one ping-pong;
// - x_one_revision of CheckInHistory/1000: a check-in's median on an archive
//   of 1,000 revisions within 1.2 of one on an archive of 1 revision, the
//   two measured in turns (every check-in's answer carries the archive's
//   whole history).
// Each runs against one server on SQLite, one on PostgreSQL and two on one
// PostgreSQL store (the clients shared out between them), the cluster the
// benchmarks' own (tests/tools/pg-cluster); x_sqlite of ConcurrentExchanges:
// the exchanges per second over those of one server on SQLite with as many
// clients, in the same run.
// ZARN_SERVER, when set, names another zarn-server binary to measure (one
// of an earlier build, for a comparison).
#include "tests/PostgresCluster.h"
#include "tests/integration/server/ServerProcess.h"
#include "tests/integration/server/WireClient.h"
#include "tests/unit/server/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExchangesPerConnection = 200;
constexpr int kListeners = 50;
const std::string kContent(4096, 'x');

// Appending, not "d" + text: g++ 12 warns falsely on that at -O2.
std::string numbered(std::string prefix, int number) { return prefix.append(std::to_string(number)); }

std::string serverPath() {
    const char* other = std::getenv("ZARN_SERVER");
    return other && *other ? other : ZARN_SERVER_PATH;
}

// The benchmarks' PostgreSQL cluster, for the rest of the run. Its state
// is in the build, so that a run that ended without stopping it (a failed
// benchmark) has it stopped by the next.
class Cluster {
public:
    Cluster() {
        run("start");
        ::setenv("ZARN_TEST_POSTGRES", ZARN_PG_STATE, 1);
    }
    ~Cluster() { run("stop"); }

private:
    static void run(const std::string& action) {
        std::string command = std::string(ZARN_PG_CLUSTER) + " " + action + " " + ZARN_PG_STATE + " >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
};

// What serves the store, and where the store keeps its archives.
enum class Setup { Sqlite, Postgres, TwoServersOnPostgres };

// A store with users u0 to u9 and the project P, served for the whole run.
struct Served {
    explicit Served(Setup setup) {
        if (setup != Setup::Sqlite) {
            static Cluster cluster;  // made first, so stopped after every store on it
            database.emplace();
        }
        auto command = [&](const std::vector<std::string>& arguments, const std::string& input = "") {
            ServerProcess::command(serverPath(), arguments, input);
        };
        ServerProcess::init(serverPath(), store(), database ? database->url() : "");
        for (int user = 0; user < 10; ++user)
            command({"user", "add", numbered("u", user), "--iterations", "1000", "--store", store().string()},
                    "pw\n");
        command({"project", "add", "P", "--store", store().string()});
        for (int server = 0; server < (setup == Setup::TwoServersOnPostgres ? 2 : 1); ++server)
            processes.push_back(
                std::make_unique<ServerProcess>(serverPath(), store(), dir / numbered("server", server).append(".log")));
    }
    ~Served() {
        for (auto& process : processes) process->stop();
    }

    std::filesystem::path store() const { return dir / "store"; }

    // Logged in as one of the users, through the servers in turn.
    std::unique_ptr<WireClient> client(int number) {
        auto connection = std::make_unique<WireClient>(processes[number % processes.size()]->port());
        if (!connection->login(numbered("u", number % 10), "pw").loginResult.get())
            throw std::runtime_error("login refused");
        return connection;
    }

    TempDir dir;
    std::optional<postgres::Database> database;
    std::vector<std::unique_ptr<ServerProcess>> processes;
};

// Each made when first used; one on PostgreSQL after the cluster.
Served& served(Setup setup = Setup::Sqlite) {
    switch (setup) {
        case Setup::Sqlite: {
            static Served sqlite(Setup::Sqlite);
            return sqlite;
        }
        case Setup::Postgres: {
            static Served postgres(Setup::Postgres);
            return postgres;
        }
        default: {
            static Served twoServers(Setup::TwoServersOnPostgres);
            return twoServers;
        }
    }
}

// One connection's round of exchanges, as the provider makes them: list the
// directory, get its 4 KB file, then lock, check in and unlock it.
const std::vector<int> kAnswerTypes{ServerResponseRegisterClientListener::messageType,
                                    ServerResponseGetRevision::messageType, ServerResponseLock::messageType,
                                    ServerResponseCheckIn::messageType, ServerResponseUnlock::messageType};

std::unique_ptr<ClientRequestMessage> requestOfRound(int step, const server::DirectoryKey& directory,
                                                    const std::string& file) {
    switch (step) {
        case 0:
            return std::make_unique<ClientRequestRegisterClientListener>(request::registerFor(directory));
        case 1:
            return std::make_unique<ClientRequestGetRevision>(request::get(directory, file));
        case 2:
            return std::make_unique<ClientRequestLock>(request::lock(directory, file));
        case 3:
            return std::make_unique<ClientRequestCheckIn>(request::checkIn(directory, file, kContent, /*keepLock=*/true));
        default:
            return std::make_unique<ClientRequestUnlock>(request::unlock(directory, file));
    }
}

server::DirectoryKey directoryOf(int connection) { return {"P", "Trunk", numbered("d", connection)}; }

// Exchange latencies in microseconds, sorted: all of them, and those of the
// exchanges that read (register, get) and that commit (lock, check-in, unlock).
struct Figures {
    double seconds = 0;
    std::vector<double> all, reads, writes;

    static double percentile(const std::vector<double>& latencies, double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
    }
    double median() const { return percentile(all, 0.5); }

    // Another run's exchanges among these.
    void add(const Figures& other) {
        seconds += other.seconds;
        auto merge = [](std::vector<double>& sorted, const std::vector<double>& more) {
            sorted.insert(sorted.end(), more.begin(), more.end());
            std::sort(sorted.begin(), sorted.end());
        };
        merge(all, other.all);
        merge(reads, other.reads);
        merge(writes, other.writes);
    }
};

// Runs `exchange(connection, number, turn)` on one thread per connection,
// all starting together, each number in every turn one after the other, and
// times each exchange: the figures of each turn.
std::vector<Figures> drive(int connections, int turns, const std::function<void(int, int, int)>& exchange) {
    // By turn, then connection.
    std::vector<std::vector<std::vector<double>>> latencies(turns, std::vector<std::vector<double>>(connections));
    std::barrier start(connections + 1);
    std::mutex failing;
    std::string failure;  // the first
    std::vector<std::thread> threads;
    for (int connection = 0; connection < connections; ++connection)
        threads.emplace_back([&, connection] {
            for (auto& turn : latencies) turn[connection].reserve(kExchangesPerConnection);
            start.arrive_and_wait();
            try {
                for (int number = 0; number < kExchangesPerConnection; ++number)
                    for (int turn = 0; turn < turns; ++turn) {
                        auto begin = Clock::now();
                        exchange(connection, number, turn);
                        latencies[turn][connection].push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
                    }
            } catch (const std::exception& error) {
                std::lock_guard guard(failing);
                if (failure.empty()) failure = error.what();
            }
        });
    start.arrive_and_wait();
    auto begin = Clock::now();
    for (auto& thread : threads) thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!failure.empty()) throw std::runtime_error("a connection failed: " + failure);
    std::vector<Figures> result(turns);
    for (int turn = 0; turn < turns; ++turn) {
        Figures& figures = result[turn];
        figures.seconds = seconds / turns;
        for (auto& own : latencies[turn])
            for (std::size_t number = 0; number < own.size(); ++number) {
                figures.all.push_back(own[number]);
                (number % 5 < 2 ? figures.reads : figures.writes).push_back(own[number]);
            }
        for (auto* sorted : {&figures.all, &figures.reads, &figures.writes})
            std::sort(sorted->begin(), sorted->end());
    }
    return result;
}

// What travels in each exchange of a round: the request with its transaction
// begin and end, and every answer with the server's begin and end.
struct Sizes {
    std::vector<std::size_t> request, answer;
};

const Sizes& roundSizes() {
    static const Sizes sizes = [] {
        auto client = served().client(0);
        server::DirectoryKey directory{"P", "Trunk", "sizes"};
        client->exchange(request::create(directory, "f.txt", kContent));
        auto markers = encodeMessage(ServerResponseTransactionBegin()).size() +
                       encodeMessage(ServerResponseTransactionEnd()).size() + 2 * std::strlen(WireClient::kServerName);
        Sizes result;
        for (int step = 0; step < 5; ++step) {
            auto request = requestOfRound(step, directory, "f.txt");
            result.request.push_back(encodeMessage(ClientRequestTransactionBegin(0, WireClient::kServerName)).size() +
                                     encodeMessage(*request).size() +
                                     encodeMessage(ClientRequestTransactionEnd(0, WireClient::kServerName)).size());
            std::size_t answer = markers;
            for (const auto& message : client->exchange(*request)) answer += encodeMessage(*message).size();
            result.answer.push_back(answer);
        }
        return result;
    }();
    return sizes;
}

// The bare limit: the same bytes each way, over loopback TCP, answered by a
// thread per connection that does nothing else.
class PingPong {
public:
    explicit PingPong(int connections) : clients_(connections) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, SOMAXCONN) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        for (int& client : clients_) {
            client = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                throw std::runtime_error("no ping-pong connection");
            noDelay(client);
            int peer = ::accept(listener, nullptr, nullptr);
            noDelay(peer);
            // Until the client closes its end.
            echoes_.emplace_back([this, peer] {
                try {
                    for (int number = 0;; ++number) {
                        transfer(peer, sizes_.request[number % 5], false);
                        transfer(peer, sizes_.answer[number % 5], true);
                    }
                } catch (const std::exception&) {
                }
                ::close(peer);
            });
        }
        ::close(listener);
    }
    ~PingPong() {
        for (int client : clients_) ::close(client);
        for (auto& echo : echoes_) echo.join();
    }

    // The exchange of that number in a round.
    void exchange(int connection, int number) {
        transfer(clients_[connection], sizes_.request[number % 5], true);
        transfer(clients_[connection], sizes_.answer[number % 5], false);
    }

private:
    static void transfer(int socket, std::size_t bytes, bool sending) {
        std::vector<std::uint8_t> buffer(bytes, 7);
        for (std::size_t done = 0; done < bytes;) {
            ssize_t part = sending ? ::send(socket, buffer.data() + done, bytes - done, MSG_NOSIGNAL)
                                   : ::recv(socket, buffer.data() + done, bytes - done, 0);
            if (part <= 0) throw std::runtime_error("ping-pong peer gone");
            done += static_cast<std::size_t>(part);
        }
    }
    static void noDelay(int socket) {
        int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    const Sizes& sizes_ = roundSizes();
    std::vector<int> clients_;
    std::vector<std::thread> echoes_;
};

Figures pingPong(int connections) {
    PingPong limit(connections);
    return drive(connections, 1, [&](int connection, int number, int) { limit.exchange(connection, number); })[0];
}

// The median of one fdatasync after appending 4 KiB to a file in the
// store's folder: the least a durable commit costs on that disk.
double fdatasyncMicroseconds() {
    static const double median = [] {
        auto file = served().dir / "fdatasync.probe";
        int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (descriptor < 0) throw std::runtime_error("cannot open " + file.string());
        std::vector<char> block(4096, 'x');
        std::vector<double> times;
        for (int round = 0; round < 200; ++round) {
            auto begin = Clock::now();
            if (::write(descriptor, block.data(), block.size()) != static_cast<ssize_t>(block.size()) ||
                ::fdatasync(descriptor) != 0)
                throw std::runtime_error("cannot write " + file.string());
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
        ::close(descriptor);
        std::filesystem::remove(file);
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }();
    return median;
}

// The counters of all the runs' exchanges.
void report(benchmark::State& state, const Figures& figures) {
    state.counters["exchanges_per_s"] = static_cast<double>(figures.all.size()) / figures.seconds;
    state.counters["median_us"] = figures.median();
    state.counters["p99_us"] = Figures::percentile(figures.all, 0.99);
    state.counters["read_median_us"] = Figures::percentile(figures.reads, 0.5);
    state.counters["write_median_us"] = Figures::percentile(figures.writes, 0.5);
}

// Each connection works in a directory of its own on its own 4 KB file, a
// new one each iteration, so that every iteration starts with one revision.
// The ping-pong limit is measured beside what it bounds, through the same
// swings of a shared machine, and the medians are those of every iteration:
// a lone client's exchanges each take turns with one of the ping-pong, as
// whether the cores were asleep or busy moves both; many clients' exchanges
// are followed by a ping-pong run, which would otherwise take their place.
// ConcurrentExchanges' exchanges per second of one server on SQLite, by
// number of connections, in this run.
std::map<int, double> sqliteRates;

void ConcurrentExchanges(benchmark::State& state, Setup setup) {
    const int connections = static_cast<int>(state.range(0));
    const bool turns = connections == 1;
    static int files = 0;
    Figures total, limit;
    for (auto _ : state) {
        const std::string file = numbered("f", files++) + ".txt";
        std::vector<std::unique_ptr<WireClient>> clients;
        for (int connection = 0; connection < connections; ++connection) {
            clients.push_back(served(setup).client(connection));
            clients.back()->exchange(request::create(directoryOf(connection), file, kContent));
        }
        std::optional<PingPong> pingPongs;
        if (turns) pingPongs.emplace(connections);
        auto figures = drive(connections, turns ? 2 : 1, [&](int connection, int number, int turn) {
            if (turn == 1) return pingPongs->exchange(connection, number);
            auto request = requestOfRound(number % 5, directoryOf(connection), file);
            auto types = codes(clients[connection]->exchange(*request));
            if (std::find(types.begin(), types.end(), kAnswerTypes[number % 5]) == types.end())
                throw std::runtime_error("an exchange was refused");
        });
        state.SetIterationTime(figures[0].seconds);
        total.add(figures[0]);
        limit.add(turns ? figures[1] : pingPong(connections));
    }
    report(state, total);
    double readLimit = Figures::percentile(limit.reads, 0.5);
    double writeLimit = Figures::percentile(limit.writes, 0.5) + fdatasyncMicroseconds();
    state.counters["fdatasync_us"] = fdatasyncMicroseconds();
    state.counters["read_limit_us"] = readLimit;
    state.counters["write_limit_us"] = writeLimit;
    state.counters["x_read"] = Figures::percentile(total.reads, 0.5) / readLimit;
    state.counters["x_write"] = Figures::percentile(total.writes, 0.5) / writeLimit;
    double rate = static_cast<double>(total.all.size()) / total.seconds;
    if (setup == Setup::Sqlite)
        sqliteRates[connections] = rate;
    else if (sqliteRates.count(connections))
        state.counters["x_sqlite"] = rate / sqliteRates[connections];
}

// The second limit, on its own.
void StoreDiskFdatasync(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(fdatasyncMicroseconds() / 1e6);
    state.counters["median_us"] = fdatasyncMicroseconds();
}

void LoopbackPingPong(benchmark::State& state) {
    Figures total;
    for (auto _ : state) {
        auto figures = pingPong(static_cast<int>(state.range(0)));
        state.SetIterationTime(figures.seconds);
        total.add(figures);
    }
    report(state, total);
}

// From sending a check-in until the last of 50 listeners has read its
// notification (which includes the check-in's commit), and from the first
// listener to the last (the fan-out alone).
void NotificationFanOut(benchmark::State& state, Setup setup) {
    const server::DirectoryKey directory{"P", "Trunk", "fan"};
    auto actor = served(setup).client(0);
    actor->exchange(request::create(directory, "f.txt", kContent));
    actor->exchange(request::lock(directory, "f.txt"));
    std::vector<std::unique_ptr<WireClient>> listeners;
    for (int listener = 0; listener < kListeners; ++listener) {
        listeners.push_back(served(setup).client(listener));
        listeners.back()->exchange(request::registerFor(directory));
    }

    std::mutex mutex;
    std::condition_variable heard;
    int heardCount = 0;
    bool stopping = false;
    Clock::time_point first, last;
    std::vector<std::thread> threads;
    for (auto& listener : listeners)
        threads.emplace_back([&, client = listener.get()] {
            for (;;) {
                client->expect<ServerNotificationCheckIn>();
                // When it was read, not when the other listeners let it count.
                auto now = Clock::now();
                std::lock_guard guard(mutex);
                first = heardCount == 0 ? now : std::min(first, now);
                last = std::max(last, now);
                if (++heardCount == kListeners) heard.notify_all();
                if (stopping) return;
            }
        });
    std::vector<double> reach, spread;
    auto checkIn = [&] {
        std::unique_lock lock(mutex);
        heardCount = 0;
        last = {};
        lock.unlock();
        auto begin = Clock::now();
        actor->exchange(request::checkIn(directory, "f.txt", kContent, /*keepLock=*/true));
        lock.lock();
        heard.wait(lock, [&] { return heardCount == kListeners; });
        spread.push_back(std::chrono::duration<double, std::micro>(last - first).count());
        return std::chrono::duration<double>(last - begin).count();
    };
    // The limit, one exchange after each check-in.
    PingPong limit(1);
    std::vector<double> pingPongs;
    for (auto _ : state) {
        double seconds = checkIn();
        state.SetIterationTime(seconds);
        reach.push_back(seconds * 1e6);
        auto begin = Clock::now();
        limit.exchange(0, static_cast<int>(pingPongs.size()));
        pingPongs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    {
        std::lock_guard guard(mutex);
        stopping = true;
    }
    checkIn();  // the last notification ends the listeners
    for (auto& thread : threads) thread.join();
    spread.pop_back();  // the one that ended the listeners
    for (auto* sorted : {&reach, &spread, &pingPongs}) std::sort(sorted->begin(), sorted->end());
    state.counters["median_us"] = reach[reach.size() / 2];
    state.counters["spread_median_us"] = spread[spread.size() / 2];
    state.counters["listeners"] = kListeners;
    state.counters["pingpong_us"] = pingPongs[pingPongs.size() / 2];
    state.counters["x_pingpong"] = spread[spread.size() / 2] / pingPongs[pingPongs.size() / 2];
}

// The medians of one client's check-ins (lock kept) on an archive of about
// `revisions` revisions, one archive that each check-in measured makes one
// longer, and on new archives of 1 revision, a new one for each; the two
// take turns, so that a swing of a shared machine moves both.
struct CheckInMedians {
    double long_ = 0, one = 0;
};

CheckInMedians checkInMedians(Setup setup, int revisions) {
    static std::map<std::pair<Setup, int>, CheckInMedians> measured;
    if (measured.count({setup, revisions})) return measured[{setup, revisions}];
    constexpr int kCheckIns = 200;
    const server::DirectoryKey directory{"P", "Trunk", numbered("history", revisions)};
    auto client = served(setup).client(0);
    auto create = [&](const std::string& file) {
        client->exchange(request::create(directory, file, kContent));
        client->exchange(request::lock(directory, file));
    };
    auto timedCheckIn = [&](const std::string& file) {
        auto begin = Clock::now();
        auto types = codes(client->exchange(request::checkIn(directory, file, kContent, /*keepLock=*/true)));
        if (types != std::vector<int>{ServerResponseCheckIn::messageType})
            throw std::runtime_error("a check-in was refused");
        return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    };
    create("long.txt");
    for (int revision = 1; revision < revisions; ++revision) timedCheckIn("long.txt");
    std::vector<double> longTimes, oneTimes;
    for (int number = 0; number < kCheckIns; ++number) {
        std::string file = numbered("f", number) + ".txt";
        create(file);
        oneTimes.push_back(timedCheckIn(file));
        if (revisions > 1) longTimes.push_back(timedCheckIn("long.txt"));
    }
    if (revisions == 1) longTimes = oneTimes;
    auto median = [](std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    return measured[{setup, revisions}] = {median(longTimes), median(oneTimes)};
}

void CheckInHistory(benchmark::State& state, Setup setup) {
    const auto medians = checkInMedians(setup, static_cast<int>(state.range(0)));
    for (auto _ : state) state.SetIterationTime(medians.long_ / 1e6);
    state.counters["median_us"] = medians.long_;
    state.counters["one_revision_us"] = medians.one;
    state.counters["x_one_revision"] = medians.long_ / medians.one;
}

// SQLite first: the others' x_sqlite needs its figures.
BENCHMARK_CAPTURE(ConcurrentExchanges, sqlite, Setup::Sqlite)->Arg(100)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConcurrentExchanges, postgres, Setup::Postgres)->Arg(100)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConcurrentExchanges, two_servers_postgres, Setup::TwoServersOnPostgres)
    ->Arg(100)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoopbackPingPong)->Arg(100)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDiskFdatasync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NotificationFanOut, sqlite, Setup::Sqlite)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NotificationFanOut, postgres, Setup::Postgres)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NotificationFanOut, two_servers_postgres, Setup::TwoServersOnPostgres)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CheckInHistory, sqlite, Setup::Sqlite)->Arg(1)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CheckInHistory, postgres, Setup::Postgres)->Arg(1)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
