// What an IDE keeps between calls: the loaded provider and its context.
// Runs one command line at a time and prints each call's result and outputs:
//
//   SccInitialize -> -1 SCC_E_INITIALIZEFAILED
//     lpSccCaps = 0x518bb3df
//
// The first line names the entry point and its result code; each output
// follows on its own indented line as "name = value".
#pragma once

#include "host/DialogDriver.h"
#include "host/Provider.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Session {
public:
    Session(std::string providerPath, std::FILE* out) : providerPath_(std::move(providerPath)), out_(out) {}

    // Loads the provider; false (with a message) when it does not load.
    bool load();
    // Runs one command; false when the command is unknown or malformed.
    bool run(const std::vector<std::string>& words);

private:
    bool call(const std::string& name, const std::vector<std::string>& arguments);
    // template-dialog ID [ENTRIES]: the provider's dialog template, shown bare.
    bool showTemplate(const std::vector<std::string>& arguments);
    void result(const char* entryPoint, long code);
    void output(const char* name, const std::string& value);

    std::string providerPath_;
    std::FILE* out_;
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
