// What an IDE keeps between calls: the loaded provider and its context.
// Runs one command line at a time and prints each call's result and outputs:
//
//   SccInitialize -> -1 SCC_E_INITIALIZEFAILED
//     lpSccCaps = 0x518bb3df
//
// The first line names the entry point and its result code; each output
// follows on its own indented line as "name = value". What is wrong with a
// command line itself (an unknown command, its usage) goes to the error stream.
#pragma once

#include "host/DialogDriver.h"
#include "host/Provider.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Session {
public:
    Session(std::string providerPath, std::FILE* out, std::FILE* err)
        : providerPath_(std::move(providerPath)), out_(out), err_(err) {}

    // Loads the provider; false (with a message) when it does not load.
    bool load();
    // Runs one command; false when it failed or is unknown or malformed (then
    // with its usage).
    bool run(const std::vector<std::string>& words);
    // Every command with its arguments and what it does.
    static void help(std::FILE* to);

private:
    enum class Outcome { done, failed, usage };
    // A command's arguments, and the same as the IDE's array of file names.
    struct Call {
        explicit Call(const std::vector<std::string>& words);
        std::span<const std::string> arguments;
        std::vector<const char*> names;
        LONG count() const { return static_cast<LONG>(names.size()); }
        LPCSTR* files() { return names.empty() ? nullptr : names.data(); }
        const char* first() const { return names.empty() ? "" : names[0]; }
    };
    enum class Needs { nothing, provider, call };  // call: of the provider, which may show dialogs
    struct Command {
        const char* name;
        const char* synopsis;
        const char* help;
        std::size_t minArguments, maxArguments;
        Needs needs;
        std::function<Outcome(Session&, Call&)> handler;
    };
    // The one list of commands: run dispatches from it and help prints it.
    static const std::vector<Command>& commands();
    // Its name and arguments, as its usage says.
    static std::string synopsis(const Command& command);

    // Runs a command given as many arguments as it takes.
    Outcome perform(const Command& command, Call& call);
    // Calls the entry point when the provider exports it and prints its result.
    Outcome invoke(const char* entryPoint, const void* pointer, const std::function<long()>& body);
    void result(const char* entryPoint, long code);
    void output(const char* name, const std::string& value);
    const EntryPoints& scc() const { return provider_->entry(); }

    std::string providerPath_;
    std::FILE* out_;
    std::FILE* err_;
    std::unique_ptr<Provider> provider_;
    void* context_ = nullptr;
    // What SccGetCommandOptions handed out for get, check-out and check-in,
    // passed back to those calls as the IDE does.
    void* options_[3] = {nullptr, nullptr, nullptr};
    // Each works one dialog of the next call, which may show several (a
    // login refused: the login dialog, then the message that says why).
    std::vector<std::unique_ptr<DialogDriver>> dialogs_;
};

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> splitWords(const std::string& line);
