/*
 * Checks a command line against a Command description and builds the usage and help texts from
 * that same description, so a new operand or option reaches parsing and help alike. parseArguments
 * sorts the words into operands and options and throws UsageError at the first thing that does not
 * fit; the functions that run a command then read the result through value and values. Nothing
 * here keeps state between calls.
 */
#include "server/Arguments.h"

#include <algorithm>

namespace server {

namespace {

std::string optionLabel(const Option& option) { return "--" + option.name + " " + option.valueName; }

// Fills up with blanks to the width, but leaves at least two after a long text: with width 28, a
// text of 11 characters gets 17 blanks and one of 27 gets 2.
std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size() + 2, width), ' ');
    return text;
}

}  // namespace

std::string Arguments::value(const std::string& name) const {
    auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

// A multimap keeps equal keys in the order of insertion, so the values of a repeated option come
// back as typed.
std::vector<std::string> Arguments::values(const std::string& name) const {
    std::vector<std::string> result;
    for (auto [it, end] = options.equal_range(name); it != end; ++it) result.push_back(it->second);
    return result;
}

std::string commandName(const Command& command) {
    std::string name;
    for (const auto& word : command.words) name += (name.empty() ? "" : " ") + word;
    return name;
}

std::string usageLine(const Command& command) {
    std::string line = "usage: zarn-server " + commandName(command);
    for (const auto& operand : command.operands) line += " " + operand;
    for (const auto& option : command.options) {
        std::string text = optionLabel(option) + (option.repeatable ? " ..." : "");
        // Appended, not "[" + text: g++ 12 warns falsely on that at -O2.
        line += option.required ? " " + text : std::string(" [").append(text).append("]");
    }
    return line + "\n";
}

std::string helpText(const Command& command) {
    std::string text = usageLine(command) + "\n" + command.description + "\n";
    if (!command.options.empty()) text += "\nOptions:\n";
    for (const auto& option : command.options) text += "  " + padded(optionLabel(option), 28) + option.help + "\n";
    return text;
}

std::string overviewText(std::span<const Command> commands, const std::string& group) {
    std::string text =
        "usage: zarn-server " + (group.empty() ? "COMMAND" : group + " COMMAND") + " [ARGUMENTS] --store DIR\n\n";
    if (group.empty())
        text +=
            "The ZARN-Enterprise reference server. Its store (users, projects and their\n"
            "archives) is kept in the folder DIR.\n\n";
    text += "Commands:\n";
    for (const auto& command : commands) {
        if (!group.empty() && command.words.front() != group) continue;
        std::string synopsis = commandName(command);
        for (const auto& operand : command.operands) synopsis += " " + operand;
        text += "  " + padded(synopsis, 32) + command.summary + "\n";
    }
    return text + "\nRun 'zarn-server " + (group.empty() ? "" : group + " ") +
           "COMMAND --help' for the arguments of one command.\n";
}

// Looks at the raw words, so it has to run before parseArguments, which would take -h for an
// operand and look up --help among the command's options.
bool asksForHelp(std::span<const std::string> arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

Arguments parseArguments(const Command& command, std::span<const std::string> arguments) {
    Arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--")) {
            parsed.operands.push_back(argument);
            continue;
        }
        // Only the first equals sign splits: --property=A=B gives the value A=B. In --port=80 the
        // sign is at index 6, so the name is the 4 characters from index 2.
        auto equals = argument.find('=');
        std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        auto known = std::find_if(command.options.begin(), command.options.end(),
                                  [&](const Option& option) { return option.name == name; });
        if (known == command.options.end()) throw UsageError("unknown option --" + name);
        std::string value;
        // Without an equals sign the next word is the value, whatever it starts with; ++i keeps
        // the loop from reading it again.
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            throw UsageError("--" + name + " needs a value " + known->valueName);
        if (!known->repeatable && parsed.options.count(name)) throw UsageError("--" + name + " given twice");
        parsed.options.emplace(name, value);
    }
    if (parsed.operands.size() > command.operands.size())
        throw UsageError("unexpected operand '" + parsed.operands[command.operands.size()] + "'");
    // Names in brackets may be left out. They must come last, because the error below picks the
    // name by position: with PROJECT given but not VIEW, index 1 yields "missing VIEW".
    auto required = std::count_if(command.operands.begin(), command.operands.end(),
                                  [](const std::string& operand) { return !operand.starts_with("["); });
    if (parsed.operands.size() < static_cast<std::size_t>(required))
        throw UsageError("missing " + command.operands[parsed.operands.size()]);
    // An empty value counts as absent, so "--store=" is refused too.
    for (const auto& option : command.options)
        if (option.required && parsed.value(option.name).empty())
            throw UsageError("missing --" + option.name + " " + option.valueName);
    return parsed;
}

}  // namespace server
