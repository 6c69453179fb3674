// zarn-server: the reference server and the administration of its store.
// Exit codes: 0 done, 1 refused or failed, 2 a command line that does not fit.
#include "server/Arguments.h"
#include "server/Commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using server::Command;

void fail(const std::string& message) { std::fprintf(stderr, "zarn-server: %s\n", message.c_str()); }

// The command whose words begin the arguments, the longest such one.
const Command* findCommand(const std::vector<std::string>& arguments) {
    const Command* best = nullptr;
    for (const auto& command : server::commands()) {
        const auto& words = command.words;
        // The sizes are compared first, because std::equal reads as many arguments as the command
        // has words.
        bool matches = words.size() <= arguments.size() && std::equal(words.begin(), words.end(), arguments.begin());
        // With commands "a" and "a b", the arguments "a b c" choose "a b" and leave "c" as its
        // argument.
        if (matches && (!best || words.size() > best->words.size())) best = &command;
    }
    return best;
}

// A group is the first word of a command of two or more words; a command of one word makes none.
bool isGroup(const std::string& word) {
    auto all = server::commands();
    return std::any_of(all.begin(), all.end(),
                       [&](const Command& command) { return command.words.size() > 1 && command.words[0] == word; });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--version"}) arguments = {"version"};
    const Command* command = findCommand(arguments);
    if (!command) {
        // The program's or a group's overview: asked for, or shown to explain the misuse.
        std::string group = !arguments.empty() && isGroup(arguments[0]) ? arguments[0] : "";
        // How many words are understood so far, and so the index of the first that is not: after a
        // group "g", "g x" reports 'g x' as unknown, while "g" alone is a missing command.
        std::size_t named = group.empty() ? 0 : 1;
        // The size is tested first, so that the span of one argument exists when it is looked at.
        bool onlyHelp = arguments.size() == named + 1 && server::asksForHelp({arguments.begin() + named, 1});
        if (onlyHelp) {
            std::fputs(server::overviewText(server::commands(), group).c_str(), stdout);
            return 0;
        }
        if (arguments.size() > named)
            fail("unknown command '" + (group.empty() ? "" : group + " ") + arguments[named] + "'");
        else
            fail("missing command");
        std::fputs(server::overviewText(server::commands(), group).c_str(), stderr);
        return 2;
    }

    // A view into `arguments`, which must stay unchanged while the command runs.
    std::span<const std::string> rest(arguments.begin() + command->words.size(), arguments.end());
    // Asked before parseArguments, so that a call for help is not refused for arguments that do
    // not fit.
    if (server::asksForHelp(rest)) {
        std::fputs(server::helpText(*command).c_str(), stdout);
        return 0;
    }
    try {
        return command->run(server::parseArguments(*command, rest));
    } catch (const server::UsageError& error) {
        // Handlers are tried in order: this one stands before the general one so that misuse ends
        // with 2 and a hint, not with 1.
        fail(error.what());
        std::fprintf(stderr, "Run 'zarn-server %s --help' for its arguments.\n", server::commandName(*command).c_str());
        return 2;
    } catch (const std::exception& error) {
        fail(error.what());
        return 1;
    }
}
