// zarn-server as the tests and benchmarks run it: its commands to set up a
// store, and `serve --port 0` in a child process, stopped by a signal.
#pragma once

#include "tests/Patience.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class ServerProcess {
public:
    // Runs one command to its end with `input` on its standard input; gives
    // what it said on standard output and error, and throws with that when
    // it fails.
    static std::string command(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& input = "") {
        std::string errors = (std::filesystem::temp_directory_path() / "zarn-server-command-XXXXXX").string();
        int errorFile = ::mkstemp(errors.data());
        int in[2];
        if (errorFile < 0 || ::pipe(in) != 0) throw std::runtime_error("cannot run " + program);
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(in[0], 0);
            ::dup2(errorFile, 1);
            ::dup2(errorFile, 2);
            ::close(in[1]);
            exec(program, arguments);
        }
        ::close(in[0]);
        [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        int code = exitCodeOf(child, std::chrono::seconds(60));
        std::string said = readFile(errors);
        ::close(errorFile);
        ::unlink(errors.c_str());
        if (code != 0) throw std::runtime_error("zarn-server " + arguments.at(0) + " failed: " + said);
        return said;
    }

    // `init --store STORE`: a store whose database is the PostgreSQL one at
    // `postgresUrl` when that is given, else its own SQLite file.
    static void init(const std::string& program, const std::filesystem::path& store,
                     const std::string& postgresUrl = "") {
        std::vector<std::string> arguments{"init", "--store", store.string()};
        if (!postgresUrl.empty()) arguments.insert(arguments.end(), {"--postgres", postgresUrl});
        command(program, arguments);
    }

    // `serve --store STORE --port PORT` (0: a free one) with more options,
    // its standard error into `logFile`; returns once it told its port.
    ServerProcess(std::string program, const std::filesystem::path& store, std::filesystem::path logFile,
                  std::uint16_t port = 0, const std::vector<std::string>& options = {})
        : logFile_(std::move(logFile)) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test or benchmark that crashes takes its server along. (The
            // signal follows the thread that forked: start servers from a
            // thread that outlives them.)
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out[1], 1);
            int errorFile = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(errorFile, 2);
            ::close(out[0]);
            std::vector<std::string> arguments{"serve", "--store", store.string(), "--port", std::to_string(port),
                                               "--name", "test-server"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            exec(program, arguments);
        }
        ::close(out[1]);
        std::string line;
        for (char c = 0; c != '\n';) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, scaled(30000)) != 1 || ::read(out[0], &c, 1) != 1) {
                ::close(out[0]);
                kill();
                throw std::runtime_error("zarn-server serve did not start: " + log());
            }
            line += c;
        }
        ::close(out[0]);
        const std::string prefix = "listening on ";
        auto colon = line.rfind(':');
        if (!line.starts_with(prefix) || colon == std::string::npos)
            throw std::runtime_error("unexpected first line: " + line);
        address_ = line.substr(prefix.size(), line.size() - 1 - prefix.size());
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    ~ServerProcess() {
        if (pid_ > 0) kill();
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // As the server told it, "127.0.0.1:40123" or "[::]:40123".
    const std::string& address() const { return address_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void signal(int signal) const { ::kill(pid_, signal); }

    // Sends the signal and waits for the end: the exit code, or -1 when the
    // server did not exit by itself within the time (it is killed then).
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        int code = exitCodeOf(pid_, std::chrono::seconds(30));
        pid_ = -1;
        return code;
    }
    // The end a crash or a power loss would bring.
    void kill() {
        ::kill(pid_, SIGKILL);
        exitCodeOf(pid_, std::chrono::seconds(30));
        pid_ = -1;
    }

    std::string log() const { return readFile(logFile_); }

    // From /proc: the memory it holds now (VmRSS) and the most it held (VmHWM), in bytes.
    std::size_t residentBytes() const { return statusKilobytes("VmRSS:") * 1024; }
    std::size_t peakResidentBytes() const { return statusKilobytes("VmHWM:") * 1024; }

private:
    [[noreturn]] static void exec(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }

    static int exitCodeOf(pid_t child, std::chrono::seconds patience) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::size_t statusKilobytes(const std::string& key) const {
        std::string status = readFile("/proc/" + std::to_string(pid_) + "/status");
        auto at = status.find(key);
        return at == std::string::npos ? 0 : std::stoul(status.substr(at + key.size()));
    }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path logFile_;
    std::string address_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};
