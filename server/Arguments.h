// The command line of zarn-server: a command of one or two words, its
// operands and its options ("--name VALUE" or "--name=VALUE").
#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// A command line that does not fit its command; answered with exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Option {
    std::string name;       // without the leading "--"
    std::string valueName;  // as shown in the help, e.g. DIR
    std::string help;
    bool required = false;
    bool repeatable = false;
};

struct Arguments {
    std::vector<std::string> operands;
    std::multimap<std::string, std::string> options;

    // The value of an option given once; empty when it was not given.
    std::string value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
};

struct Command {
    std::vector<std::string> words;     // e.g. {"project", "add"}
    std::vector<std::string> operands;  // their names, e.g. {"NAME"}; "[NAME]" for one that may be left out, last
    std::vector<Option> options;
    std::string summary;      // one line, for the program's help
    std::string description;  // for the command's own help
    int (*run)(const Arguments&);
};

std::string commandName(const Command& command);
std::string usageLine(const Command& command);
std::string helpText(const Command& command);
// The text of --help for the whole program, or for a group of commands with
// a common first word.
std::string overviewText(std::span<const Command> commands, const std::string& group);

// True when the arguments ask for help (-h or --help anywhere).
bool asksForHelp(std::span<const std::string> arguments);
// The arguments after the command's words.
Arguments parseArguments(const Command& command, std::span<const std::string> arguments);

}  // namespace server
