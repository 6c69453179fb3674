/*
 * Runs text commands against a loaded provider and prints what its entry points give back. A line
 * split by splitWords goes to run, which finds the command in the table and checks the argument
 * count, then to perform, which checks that a provider is there and calls the handler. Handlers
 * for entry points mostly go through invoke, which prints the result code, and then print the
 * output values. The context, the command options and the waiting dialogs live in the session and
 * carry over from one command to later ones, so the order of commands matters.
 */
#include "host/Session.h"

#include "host/Report.h"
#include "host/TemplateDialog.h"
#include "host/TextOutput.h"
#include "platform/automation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

namespace {

const char* resultName(long code) {
    switch (code) {
// Makes the case and its text from the same name, so the two cannot drift apart. Two names with
// the same value would not compile.
#define NAME(c) \
    case c: return #c;
        NAME(SCC_I_SHARESUBPROJOK) NAME(SCC_I_FILEDIFFERS) NAME(SCC_I_RELOADFILE) NAME(SCC_I_FILENOTAFFECTED)
        NAME(SCC_I_PROJECTCREATED) NAME(SCC_I_OPERATIONCANCELED) NAME(SCC_I_ADV_SUPPORT) NAME(SCC_OK)
        NAME(SCC_E_INITIALIZEFAILED) NAME(SCC_E_UNKNOWNPROJECT) NAME(SCC_E_COULDNOTCREATEPROJECT)
        NAME(SCC_E_NOTCHECKEDOUT) NAME(SCC_E_ALREADYCHECKEDOUT) NAME(SCC_E_FILEISLOCKED) NAME(SCC_E_FILEOUTEXCLUSIVE)
        NAME(SCC_E_ACCESSFAILURE) NAME(SCC_E_CHECKINCONFLICT) NAME(SCC_E_FILEALREADYEXISTS)
        NAME(SCC_E_FILENOTCONTROLLED) NAME(SCC_E_FILEISCHECKEDOUT) NAME(SCC_E_NOSPECIFIEDVERSION)
        NAME(SCC_E_OPNOTSUPPORTED) NAME(SCC_E_NONSPECIFICERROR) NAME(SCC_E_OPNOTPERFORMED)
        NAME(SCC_E_TYPENOTSUPPORTED) NAME(SCC_E_VERIFYMERGE) NAME(SCC_E_FIXMERGE) NAME(SCC_E_SHELLFAILURE)
        NAME(SCC_E_INVALIDUSER) NAME(SCC_E_PROJECTALREADYOPEN) NAME(SCC_E_PROJSYNTAXERR) NAME(SCC_E_INVALIDFILEPATH)
        NAME(SCC_E_PROJNOTOPEN) NAME(SCC_E_NOTAUTHORIZED) NAME(SCC_E_FILESYNTAXERR) NAME(SCC_E_FILENOTEXIST)
        NAME(SCC_E_CONNECTIONFAILURE)
#undef NAME
    default: return "unknown";
    }
}

// A text into a fixed buffer of the host, always terminated.
void copyText(char* buffer, const char* text, std::size_t size) {
    // A longer text is cut to size - 1 characters. Going through %s keeps a percent sign in the
    // text from being read as a format.
    std::snprintf(buffer, size, "%s", text);
}

// The status bits by name, as a person reads them.
std::string statusWords(long status) {
    // Zero has no bit to find in the table below and would otherwise print as an empty text.
    if (status == 0) return "not-controlled";
    // The order here is the order of the words in the output. A status of -1, which the callers
    // use as filler, has every bit set and prints all the words; a status with none of these bits
    // prints no word.
    static const std::pair<long, const char*> bits[] = {
        {SCC_STATUS_CONTROLLED, "controlled"}, {SCC_STATUS_CHECKEDOUT, "checked-out"},
        {SCC_STATUS_OUTOTHER, "out-other"},    {SCC_STATUS_OUTMULTIPLE, "out-multiple"},
        {SCC_STATUS_DELETED, "deleted"},       {SCC_STATUS_MODIFIED, "modified"},
        {SCC_STATUS_OUTOFDATE, "out-of-date"}, {SCC_STATUS_OUTBYUSER, "out-by-user"},
        {SCC_STATUS_OUTEXCLUSIVE, "out-exclusive"}, {SCC_STATUS_LOCKED, "locked"},
        {SCC_STATUS_MERGED, "merged"},         {SCC_STATUS_SHARED, "shared"},
        {SCC_STATUS_PINNED, "pinned"},         {SCC_STATUS_NOMERGE, "no-merge"}};
    std::string words;
    for (const auto& [bit, word] : bits)
        if (status & bit) {
            if (!words.empty()) words += ",";
            words += word;
        }
    return words;
}

// True only when the whole word is a number. Base 0 takes the C notations, so 0x10 is 16 and 010
// is 8. value is written even when the answer is false, and a number too large for a long comes
// out as the nearest limit.
bool number(const std::string& word, long& value) {
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 0);
    // strtol stops at the terminator of an empty word as well, so the end alone would let an empty
    // word pass as 0.
    return !word.empty() && *end == '\0';
}

// A command of the IDE's by its name (get, checkout, ...) or its number.
bool sccCommand(const std::string& word, SCCCOMMAND& command) {
    // The position of a name is its SCCCOMMAND value, so the order must not change: checkin stands
    // third and gives 2, the same as the word 2.
    static const char* const names[] = {"get",  "checkout", "checkin", "uncheckout", "add",    "remove",
                                        "diff", "history",  "rename",  "properties", "options"};
    const auto named = std::find(std::begin(names), std::end(names), word);
    long value = named - std::begin(names);
    // number runs only for a word that is not in the list, and then replaces the past-the-end
    // position in value. The range check keeps the cast below within the listed commands.
    if (named == std::end(names) && (!number(word, value) || value < 0 || value >= static_cast<long>(std::size(names))))
        return false;
    command = static_cast<SCCCOMMAND>(value);
    return true;
}

// The list callback of SccPopulateList: prints each file the provider adds or removes.
BOOL SCCAPI populated(void* out, BOOL addKeep, LONG status, LPCSTR fileName) {
    // out is the caller data given to SccPopulateList, which is the session's output stream. These
    // lines are written during the call and so stand above its result line.
    std::fprintf(static_cast<std::FILE*>(out), "  %s %s %s\n", addKeep ? "added" : "removed",
                 statusWords(status).c_str(), fileName ? quoted(fileName).c_str() : "none");
    return 1;  // go on
}

// A command's most arguments when it takes any number.
constexpr std::size_t any = std::numeric_limits<std::size_t>::max();

}  // namespace

// Splits at blanks and line ends outside double quotes. Quotes are dropped and may stand inside a
// word: a"b c"d gives the single word ab cd. There is no escape for a quote, and one left open
// runs to the end of the line.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word even if nothing follows between the quotes, so "" gives an empty
            // argument instead of vanishing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) words.push_back(word);
    return words;
}

// Needs at least the command word itself, as the arguments start behind it; run returns early on
// an empty line for that reason.
Session::Call::Call(const std::vector<std::string>& words) : arguments(words.begin() + 1, words.end()) {
    // The names point into the strings of arguments, so arguments must not change once this has
    // run. The loop comes after arguments is complete, because growing the vector would move the
    // strings.
    for (const std::string& argument : arguments) names.push_back(argument.c_str());
}

bool Session::load() {
    std::string error;
    provider_ = Provider::load(providerPath_, error);
    if (!provider_) {
        std::fprintf(out_, "load failed: %s: %s\n", providerPath_.c_str(), error.c_str());
        return false;
    }
    // A missing entry point is reported but does not fail the load. A command that needs it fails
    // later, in invoke.
    for (const std::string& name : provider_->missing()) std::fprintf(out_, "missing entry point: %s\n", name.c_str());
    std::fprintf(out_, "loaded %s\n", providerPath_.c_str());
    return true;
}

void Session::result(const char* entryPoint, long code) {
    std::fprintf(out_, "%s -> %ld %s\n", entryPoint, code, resultName(code));
}

void Session::output(const char* name, const std::string& value) {
    std::fprintf(out_, "  %s = %s\n", name, value.c_str());
}

// Calls body only when the entry point exists. The outcome tells whether the call was made, not
// whether it went well: an error code from the provider is printed and still counts as done, so a
// script goes on after it.
Session::Outcome Session::invoke(const char* entryPoint, const void* pointer, const std::function<long()>& body) {
    if (!pointer) {
        std::fprintf(out_, "%s: not exported by the provider\n", entryPoint);
        return Outcome::failed;
    }
    // body runs before result prints, so whatever the provider's callbacks write to the output
    // during the call comes before the result line.
    result(entryPoint, body());
    return Outcome::done;
}

std::string Session::synopsis(const Command& command) {
    // Looks at the first character of the synopsis; a command without arguments has an empty one
    // and gets no trailing blank.
    return *command.synopsis ? std::string(command.name) + " " + command.synopsis : command.name;
}

void Session::help(std::FILE* to) {
    std::fputs("commands:\n", to);
    for (const Command& command : commands())
        std::fprintf(to, "  %s\n      %s\n", synopsis(command).c_str(), command.help);
}

bool Session::run(const std::vector<std::string>& words) {
    // A blank line is no mistake and must not stop a script.
    if (words.empty()) return true;
    const auto& table = commands();
    auto command = std::find_if(table.begin(), table.end(), [&](const Command& c) { return words[0] == c.name; });
    if (command == table.end()) {
        std::fprintf(err_, "unknown command: %s; the commands:", words[0].c_str());
        for (const Command& known : table) std::fprintf(err_, " %s", known.name);
        std::fputs(" (scc-host --help tells their arguments)\n", err_);
        return false;
    }
    Call call(words);
    const std::size_t given = call.arguments.size();
    // The count is checked before the handler runs, so a handler may index its arguments up to the
    // command's minimum without a check. A handler can still answer usage itself, for a word that
    // is no number for example, and gets the same message below.
    const Outcome outcome =
        given < command->minArguments || given > command->maxArguments ? Outcome::usage : perform(*command, call);
    if (outcome == Outcome::usage) std::fprintf(err_, "usage: %s\n", synopsis(*command).c_str());
    return outcome == Outcome::done;
}

Session::Outcome Session::perform(const Command& command, Call& call) {
    // Commands that need the provider or call it stop here after a failed load, so their handlers
    // can use provider_ without a test.
    if (command.needs != Needs::nothing && !provider_) {
        std::fprintf(out_, "no provider loaded\n");
        return Outcome::failed;
    }
    const Outcome outcome = command.handler(*this, call);
    // The call has returned, so each dialog driver is told to end and its report printed, in the
    // order the dialogs were announced. This happens whatever the outcome, even for a usage answer
    // from the handler. Commands such as echo or dialog are not calls and leave the drivers
    // waiting for the next one.
    if (command.needs == Needs::call) {
        for (const auto& dialog : dialogs_) std::fputs(dialog->finish().c_str(), out_);
        dialogs_.clear();
    }
    return outcome;
}

const std::vector<Session::Command>& Session::commands() {
    using enum Outcome;
    using enum Needs;
// Gives invoke its first two arguments, the printed name and the pointer to test, from one word.
// It uses the name s, so it works only in handlers whose session parameter is called that.
#define ENTRY(proc) #proc, reinterpret_cast<const void*>(s.scc().proc)
    static const std::vector<Command> table = {
        {"reload", "", "unloads the provider and loads it again", 0, 0, nothing,
         [](Session& s, Call&) {
             // The context and the options came from the library about to be unloaded and must not
             // reach the new one.
             s.context_ = nullptr;
             for (void*& options : s.options_) options = nullptr;
             // Lets go of the old provider before load runs, so that the two are not held at the
             // same time. If the load then fails, there is no provider, and later calls say so in
             // perform.
             s.provider_.reset();
             std::fprintf(s.out_, "unloaded %s\n", s.providerPath_.c_str());
             return s.load() ? done : failed;
         }},
        {"repeat", "N COMMAND...", "runs COMMAND N times", 2, any, nothing,
         [](Session& s, Call& c) {
             long count = 0;
             // Zero or a negative count passes and runs nothing, which counts as done.
             if (!number(c.arguments[0], count)) return usage;
             std::vector<std::string> inner(c.arguments.begin() + 1, c.arguments.end());
             // Each round goes through run, so it has its own argument check and its own
             // collecting of dialogs. Repeats can be nested: repeat 2 repeat 3 echo x prints x six
             // times. The first round that is not done ends the command as failed.
             for (long i = 0; i < count; ++i)
                 if (!s.run(inner)) return failed;
             return done;
         }},
        {"echo", "TEXT...", "prints TEXT (a mark for whoever reads the output)", 0, any, nothing,
         [](Session& s, Call& c) {
             std::string text;
             for (const std::string& argument : c.arguments) text += (text.empty() ? "" : " ") + argument;
             std::fprintf(s.out_, "%s\n", text.c_str());
             return done;
         }},
        {"wait-file", "PATH",
         "waits until the file PATH can be read, at most 120 seconds (a script's step after an outside event)", 1, 1,
         nothing,
         [](Session& s, Call& c) {
             using namespace std::chrono;
             // The steady clock, so that a change of the system time neither shortens nor
             // stretches the wait.
             const auto until = steady_clock::now() + seconds(120);
             auto readable = [&] {
                 std::FILE* file = std::fopen(c.arguments[0].c_str(), "rb");
                 if (file) std::fclose(file);
                 return file != nullptr;
             };
             // The file is tried before the clock is read, so one that is already there is found
             // at once, and there is a last try after the final sleep.
             bool found = false;
             while (!(found = readable()) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
             std::fprintf(s.out_, "wait-file %s\n", found ? "found" : "timed out");
             return found ? done : failed;
         }},
        {"dialog", "CAPTION ACTION [; ACTION]...",
         "works the dialog CAPTION that the next call shows (Windows; see host/DialogDriver.h)", 1, any, provider,
         [](Session& s, Call& c) {
             // Starts with one open action, and each ";" opens another. It counts only as a word
             // of its own: text 5 ; click 1 gives two actions of two words, while "5;" would stay
             // part of the first.
             std::vector<std::vector<std::string>> actions(1);
             for (auto word = c.arguments.begin() + 1; word != c.arguments.end(); ++word) {
                 if (*word == ";") actions.emplace_back();
                 else actions.back().push_back(*word);
             }
             // Drops the empty action left by a trailing ";" or by a caption with no actions at
             // all. An empty one in the middle stays and is refused by valid().
             if (actions.back().empty()) actions.pop_back();
             auto dialog = std::make_unique<DialogDriver>(c.arguments[0], std::move(actions));
             if (!dialog->valid()) return usage;
             // Started only once found valid, as the driver trusts its words. The thread begins
             // looking now, before the command that shows the dialog is even read.
             dialog->start();
             // The driver's thread keeps a pointer to the driver. The vector moves only the owning
             // pointers when it grows, so the driver itself stays where it is.
             s.dialogs_.push_back(std::move(dialog));
             return done;
         }},
        {"resource-string", "ID", "prints the provider's string resource ID (Windows)", 1, 1, provider,
         [](Session& s, Call& c) {
             long id = 0;
             if (!number(c.arguments[0], id)) return usage;
             auto text = s.provider_->library().resourceString(static_cast<unsigned>(id));
             std::fprintf(s.out_, "resource-string %ld = %s\n", id, text ? quoted(*text).c_str() : "none");
             return done;
         }},
        {"hold-file", "PATH", "opens PATH shared with no one until the host ends", 1, 1, provider,
         [](Session& s, Call& c) {
             bool held = platform::automation::holdFileExclusively(c.arguments[0]);
             std::fprintf(s.out_, "hold-file %s\n", held ? "held" : "failed");
             return held ? done : failed;
         }},
        {"version-info", "", "prints the file version of the provider's version resource (Windows)", 0, 0, provider,
         [](Session& s, Call&) {
             auto version = s.provider_->library().fileVersion();
             std::fprintf(s.out_, "version-info = %s\n", version ? version->c_str() : "none");
             return done;
         }},
        {"template-dialog", "ID [ENTRIES]",
         "shows the provider's dialog template ID with no logic behind it, each list and combo box holding ENTRIES "
         "entries, until OK or Cancel (Windows)",
         1, 2, call,
         [](Session& s, Call& c) {
             long id = 0, entries = 0;
             if (!number(c.arguments[0], id) ||
                 (c.arguments.size() == 2 && (!number(c.arguments[1], entries) || entries < 0)))
                 return usage;
             // An address inside the provider tells showDialogTemplate which module is meant.
             // Without this entry point there is no such address, and the command prints none.
             auto inProvider = reinterpret_cast<const void*>(s.scc().SccGetVersion);
             auto closed = inProvider ? showDialogTemplate(inProvider, static_cast<int>(id), static_cast<int>(entries))
                                      : std::nullopt;
             std::string shown = closed ? "closed " + std::to_string(*closed) : "none";
             std::fprintf(s.out_, "template-dialog %ld -> %s\n", id, shown.c_str());
             return done;
         }},
        {"SccGetVersion", "", "prints the interface version", 0, 0, call,
         [](Session& s, Call&) {
             // With a null pointer invoke only reports the missing entry point, so the empty body
             // is never called. The normal path below does not use invoke, because the value is a
             // version and not a result code.
             if (!s.scc().SccGetVersion) return s.invoke(ENTRY(SccGetVersion), nullptr);
             LONG version = s.scc().SccGetVersion();
             // The major version is in the upper 16 bits and the minor in the lower: 0x00010003
             // prints as 1.3.
             std::fprintf(s.out_, "SccGetVersion -> %s (%ld.%ld)\n", hex(static_cast<std::uint32_t>(version)).c_str(),
                          static_cast<long>(version >> 16), static_cast<long>(version & 0xffff));
             return done;
         }},
        {"SccInitialize", "[CALLER]", "initializes the provider; its context is passed to the later calls", 0, 1, call,
         [](Session& s, Call& c) {
             // One character more than the interface's length, for the terminator; the other text
             // buffers follow the same rule.
             char sccName[SCC_NAME_LEN + 1] = "";
             char auxPathLabel[SCC_AUXLABEL_LEN + 1] = "";
             // The lengths start at -1, so that one the provider leaves alone can be told from a
             // length of 0.
             LONG caps = 0, checkoutCommentLen = -1, commentLen = -1;
             void* context = nullptr;
             long rc = 0;
             if (s.invoke(ENTRY(SccInitialize), [&] {
                     // Keeps the code in rc as well, since invoke prints it but gives back only
                     // whether the call was made.
                     return rc = s.scc().SccInitialize(&context, nullptr, c.names.empty() ? "scc-host" : c.first(),
                                                       sccName, &caps, auxPathLabel, &checkoutCommentLen, &commentLen);
                 }) != done)
                 return failed;
             s.output("lpSccName", quoted(sccName));
             s.output("lpSccCaps", hex(static_cast<std::uint32_t>(caps)));
             s.output("lpAuxPathLabel", quoted(auxPathLabel));
             s.output("pnCheckoutCommentLen", std::to_string(checkoutCommentLen));
             s.output("pnCommentLen", std::to_string(commentLen));
             s.output("context", context ? "set" : "none");
             // Only a successful call replaces the session's context, although the values above
             // are printed either way. After a failure the later calls go on with the context they
             // had.
             if (rc == SCC_OK) s.context_ = context;
             return done;
         }},
        {"SccUninitialize", "", "ends the provider's context", 0, 0, call,
         [](Session& s, Call&) {
             // Taken out of the session before the call, so that no later command passes a context
             // that has been ended, whatever the result. The local copy is what the provider gets.
             void* context = s.context_;
             s.context_ = nullptr;
             return s.invoke(ENTRY(SccUninitialize), [&] { return s.scc().SccUninitialize(context); });
         }},
        {"SccSetOption", "OPTION VALUE", "sets an option of the provider", 2, 2, call,
         [](Session& s, Call& c) {
             long option = 0, value = 0;
             if (!number(c.arguments[0], option) || !number(c.arguments[1], value)) return usage;
             return s.invoke(ENTRY(SccSetOption), [&] {
                 return s.scc().SccSetOption(s.context_, static_cast<LONG>(option), static_cast<LONG>(value));
             });
         }},
        {"SccIsMultiCheckoutEnabled", "", "prints whether several users may check out a file", 0, 0, call,
         [](Session& s, Call&) {
             // Neither of the two truth values, so a 2 in the output shows that the provider did
             // not write its answer.
             BOOL multi = 2;
             if (s.invoke(ENTRY(SccIsMultiCheckoutEnabled),
                          [&] { return s.scc().SccIsMultiCheckoutEnabled(s.context_, &multi); }) != done)
                 return failed;
             s.output("pbMultiCheckout", std::to_string(multi));
             return done;
         }},
        {"SccWillCreateSccFile", "FILE...", "prints for each FILE whether the provider would create it", 0, any, call,
         [](Session& s, Call& c) {
             // One answer for each file, starting at 2 for the same reason as in
             // SccIsMultiCheckoutEnabled.
             std::vector<BOOL> sccFiles(c.names.size(), 2);
             if (s.invoke(ENTRY(SccWillCreateSccFile), [&] {
                     return s.scc().SccWillCreateSccFile(s.context_, c.count(), c.files(), sccFiles.data());
                 }) != done)
                 return failed;
             for (std::size_t i = 0; i < sccFiles.size(); ++i)
                 s.output(("pbSccFiles[" + std::to_string(i) + "]").c_str(), std::to_string(sccFiles[i]));
             return done;
         }},
        {"SccGetEvents", "", "asks for the next status change", 0, 0, call,
         [](Session& s, Call&) {
             char fileName[SCC_PRJPATH_LEN + 1] = "";
             LONG status = 0, remaining = 0;
             return s.invoke(ENTRY(SccGetEvents),
                             [&] { return s.scc().SccGetEvents(s.context_, fileName, &status, &remaining); });
         }},
        {"SccPopulateList", "COMMAND FILE...",
         "the list of FILE for COMMAND (get, checkout, ... or its number): prints each file the provider adds or "
         "removes, then the statuses",
         1, any, call,
         [](Session& s, Call& c) {
             SCCCOMMAND command{};
             if (!sccCommand(c.arguments[0], command)) return usage;
             // The first argument is the command, so the files start at the second. Copying the
             // pointers is enough, as the strings stay in the call.
             std::vector<LPCSTR> named(c.names.begin() + 1, c.names.end());
             std::vector<LONG> status(named.size(), -1);
             // With no file the provider gets a null list and a count of 0. The output stream is
             // passed as the caller data that populated casts back, so the two must keep the same
             // type.
             if (s.invoke(ENTRY(SccPopulateList), [&] {
                     return s.scc().SccPopulateList(s.context_, command, static_cast<LONG>(named.size()),
                                                    named.empty() ? nullptr : named.data(), populated, s.out_,
                                                    status.data(), 0);
                 }) != done)
                 return failed;
             for (std::size_t i = 0; i < status.size(); ++i)
                 s.output(named[i], hex(static_cast<std::uint32_t>(status[i])) + " " + statusWords(status[i]));
             return done;
         }},
        {"SccAddFromScc", "", "prints the files the provider offers to add from source control", 0, 0, call,
         [](Session& s, Call&) {
             // The count starts at -1 and the list at null, so an answer the provider did not
             // write shows as -1 and the loop below prints no names.
             LONG added = -1;
             LPCSTR* addedNames = nullptr;
             if (s.invoke(ENTRY(SccAddFromScc),
                          [&] { return s.scc().SccAddFromScc(s.context_, nullptr, &added, &addedNames); }) != done)
                 return failed;
             s.output("lpnFiles", std::to_string(added));
             // Tests the list as well as the count, since a provider may give a count without a
             // list. A null name within the list prints as none.
             for (LONG i = 0; addedNames && i < added; ++i)
                 s.output(("lplpFileNames[" + std::to_string(i) + "]").c_str(),
                          addedNames[i] ? quoted(addedNames[i]) : "none");
             return done;
         }},
        {"SccOpenProject", "LOCALPATH", "opens the project of the folder LOCALPATH", 1, 1, call,
         [](Session& s, Call& c) {
             // The provider may write into these buffers, so they are full-sized arrays even
             // though they go in empty.
             char projName[SCC_PRJPATH_LEN + 1] = "";
             char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
             char user[SCC_USER_LEN + 1] = "";
             if (s.invoke(ENTRY(SccOpenProject), [&] {
                     // The null after the context is the parent window; no call of the host gives
                     // one. Text that the provider sends during the call goes to
                     // textOutput::receive.
                     return s.scc().SccOpenProject(s.context_, nullptr, user, projName, c.first(), auxProjPath, "",
                                                   textOutput::receive, 0);
                 }) != done)
                 return failed;
             s.output("lpProjName", quoted(projName));
             s.output("lpAuxProjPath", quoted(auxProjPath));
             return done;
         }},
        {"SccGetProjPath", "LOCALPATH [allow-change]", "asks for the project of LOCALPATH", 1, 2, call,
         [](Session& s, Call& c) {
             // The second word may only be allow-change. Any other is refused, so that a misspelt
             // one does not silently ask without it.
             if (c.arguments.size() == 2 && c.arguments[1] != "allow-change") return usage;
             char projName[SCC_PRJPATH_LEN + 1] = "";
             char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
             char localPath[SCC_PRJPATH_LEN + 1] = "";
             // The path is handed over in a writable buffer, not as the argument's own constant
             // text. A path longer than SCC_PRJPATH_LEN is cut to that length.
             copyText(localPath, c.first(), sizeof localPath);
             char user[SCC_USER_LEN + 1] = "";
             BOOL allowChange = c.arguments.size() == 2;
             BOOL isNew = 0;
             if (s.invoke(ENTRY(SccGetProjPath), [&] {
                     return s.scc().SccGetProjPath(s.context_, nullptr, user, projName, localPath, auxProjPath,
                                                   allowChange, &isNew);
                 }) != done)
                 return failed;
             s.output("lpProjName", quoted(projName));
             s.output("lpAuxProjPath", quoted(auxProjPath));
             return done;
         }},
        {"SccCreateSubProject", "PARENT NAME", "creates the project NAME under PARENT", 2, 2, call,
         [](Session& s, Call& c) {
             char subProjPath[SCC_PRJPATH_LEN + 1] = "";
             char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
             char user[SCC_USER_LEN + 1] = "";
             if (s.invoke(ENTRY(SccCreateSubProject), [&] {
                     // The argument count of exactly 2 in the table makes both names certain to be
                     // there.
                     return s.scc().SccCreateSubProject(s.context_, nullptr, user, c.names[0], c.names[1],
                                                        auxProjPath, subProjPath);
                 }) != done)
                 return failed;
             s.output("lpSubProjPath", quoted(subProjPath));
             return done;
         }},
        {"SccGetParentProjectPath", "PATH", "prints the parent project of PATH", 1, 1, call,
         [](Session& s, Call& c) {
             char parentProjPath[SCC_PRJPATH_LEN + 1] = "";
             char auxProjPath[SCC_PRJPATH_LEN + 1] = "";
             char user[SCC_USER_LEN + 1] = "";
             if (s.invoke(ENTRY(SccGetParentProjectPath), [&] {
                     return s.scc().SccGetParentProjectPath(s.context_, nullptr, user, c.first(), auxProjPath,
                                                            parentProjPath);
                 }) != done)
                 return failed;
             s.output("lpParentProjPath", quoted(parentProjPath));
             return done;
         }},
        {"SccQueryInfo", "FILE...", "prints the status of each FILE", 0, any, call,
         [](Session& s, Call& c) {
             // One slot for each file in the same order, which lets the loop below pair each
             // status with its name. A slot the provider leaves alone stays at -1.
             std::vector<LONG> status(c.names.size(), -1);
             if (s.invoke(ENTRY(SccQueryInfo), [&] {
                     return s.scc().SccQueryInfo(s.context_, c.count(), c.files(), status.data());
                 }) != done)
                 return failed;
             for (std::size_t i = 0; i < status.size(); ++i)
                 s.output(c.names[i], hex(static_cast<std::uint32_t>(status[i])) + " " + statusWords(status[i]));
             return done;
         }},
        {"SccDirQueryInfo", "FOLDER...", "prints the status of each FOLDER", 0, any, call,
         [](Session& s, Call& c) {
             std::vector<LONG> status(c.names.size(), -1);
             if (s.invoke(ENTRY(SccDirQueryInfo), [&] {
                     return s.scc().SccDirQueryInfo(s.context_, c.count(), c.files(), status.data());
                 }) != done)
                 return failed;
             // Folder statuses are codes of their own and not the bits of a file status, so they
             // print as plain numbers and not through statusWords.
             for (std::size_t i = 0; i < status.size(); ++i) s.output(c.names[i], std::to_string(status[i]));
             return done;
         }},
        {"SccAdd", "COMMENT FILE...", "adds each FILE with COMMENT", 2, any, call,
         [](Session& s, Call& c) {
             std::vector<LPCSTR> named(c.names.begin() + 1, c.names.end());
             // One option for each file, leaving it to the provider to tell text from binary.
             std::vector<LONG> options(named.size(), SCC_FILETYPE_AUTO);
             return s.invoke(ENTRY(SccAdd), [&] {
                 return s.scc().SccAdd(s.context_, nullptr, static_cast<LONG>(named.size()), named.data(), c.names[0],
                                       options.data(), nullptr);
             });
         }},
        {"SccCheckin", "[keep] COMMENT FILE...", "checks in each FILE with COMMENT (keep: and keeps it checked out)", 2,
         any, call,
         [](Session& s, Call& c) {
             // With keep, the comment and the files move one place on: keep "done" a.c has the
             // comment at 1 and its files from 2, while "done" a.c has them at 0 and 1. A comment
             // that is just the word keep is therefore read as the option.
             bool keep = c.arguments[0] == "keep";
             // The table's minimum of 2 fits the form without keep; with it a third word is
             // needed, or there would be no file.
             if (c.names.size() < (keep ? 3u : 2u)) return usage;
             std::vector<LPCSTR> named(c.names.begin() + (keep ? 2 : 1), c.names.end());
             // The last value passed, slot 2 of the options, is the one that SccGetCommandOptions
             // fills for checkin.
             return s.invoke(ENTRY(SccCheckin), [&] {
                 return s.scc().SccCheckin(s.context_, nullptr, static_cast<LONG>(named.size()), named.data(),
                                           c.names[keep ? 1 : 0], keep ? LONG{SCC_KEEP_CHECKEDOUT} : LONG{0},
                                           s.options_[2]);
             });
         }},
        {"SccRemove", "FILE...", "removes each FILE from source control", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccRemove), [&] {
                 return s.scc().SccRemove(s.context_, nullptr, c.count(), c.files(), "", 0, nullptr);
             });
         }},
        {"SccRename", "OLD NEW", "renames the file OLD to NEW", 2, 2, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccRename),
                             [&] { return s.scc().SccRename(s.context_, nullptr, c.names[0], c.names[1]); });
         }},
        {"SccDiff", "FILE [FLAGS]", "compares FILE with its revision (FLAGS 0x10 and up: quietly)", 1, 2, call,
         [](Session& s, Call& c) {
             // Stays 0 when FLAGS is left out. number reads the hexadecimal form, so 0x10 arrives
             // as 16.
             long flags = 0;
             if (c.arguments.size() == 2 && !number(c.arguments[1], flags)) return usage;
             return s.invoke(ENTRY(SccDiff), [&] {
                 return s.scc().SccDiff(s.context_, nullptr, c.first(), static_cast<LONG>(flags), nullptr);
             });
         }},
        {"SccHistory", "FILE...", "shows the history of each FILE", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccHistory), [&] {
                 return s.scc().SccHistory(s.context_, nullptr, c.count(), c.files(), 0, nullptr);
             });
         }},
        {"SccProperties", "FILE", "shows the properties of FILE", 1, 1, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccProperties),
                             [&] { return s.scc().SccProperties(s.context_, nullptr, c.first()); });
         }},
        {"SccGetCommandOptions", "COMMAND",
         "asks for the options of COMMAND (get, checkout, ... or its number); those of get, checkout and checkin are "
         "passed to the later SccGet, SccCheckout and SccCheckin",
         1, 1, call,
         [](Session& s, Call& c) {
             SCCCOMMAND command{};
             if (!sccCommand(c.arguments[0], command)) return usage;
             void* unused = nullptr;
             // Commands 0 to 2, which are get, checkout and checkin, have a slot in the session
             // that their later calls read. For the others the provider writes to a local that
             // ends with this handler.
             void** options = command < 3 ? &s.options_[command] : &unused;
             if (s.invoke(ENTRY(SccGetCommandOptions),
                          [&] { return s.scc().SccGetCommandOptions(s.context_, nullptr, command, options); }) != done)
                 return failed;
             // Shows what the slot holds now. For the three kept commands that can be a value from
             // an earlier call if this one wrote nothing.
             s.output("ppvCmdOptions", *options ? "set" : "none");
             return done;
         }},
        {"SccGet", "FILE...", "gets each FILE", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccGet), [&] {
                 // Slot 0 belongs to get, as its SCCCOMMAND value is 0.
                 return s.scc().SccGet(s.context_, nullptr, c.count(), c.files(), 0, s.options_[0]);
             });
         }},
        {"SccCheckout", "FILE...", "checks out each FILE", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccCheckout), [&] {
                 // Slot 1 is the one for checkout. The check-out comment is always empty.
                 return s.scc().SccCheckout(s.context_, nullptr, c.count(), c.files(), "", 0, s.options_[1]);
             });
         }},
        {"SccUncheckout", "FILE...", "undoes the check-out of each FILE", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccUncheckout), [&] {
                 return s.scc().SccUncheckout(s.context_, nullptr, c.count(), c.files(), 0, nullptr);
             });
         }},
        {"SccCloseProject", "", "closes the open project", 0, 0, call,
         [](Session& s, Call&) {
             // Leaves the context and the command options in the session, so another project can
             // be opened without a new SccInitialize.
             return s.invoke(ENTRY(SccCloseProject), [&] { return s.scc().SccCloseProject(s.context_); });
         }},
        {"SccRunScc", "FILE...", "runs the provider's own program on each FILE", 0, any, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccRunScc),
                             [&] { return s.scc().SccRunScc(s.context_, nullptr, c.count(), c.files()); });
         }},
        {"SccBeginBatch", "", "begins a batch of calls", 0, 0, call,
         [](Session& s, Call&) { return s.invoke(ENTRY(SccBeginBatch), [&] { return s.scc().SccBeginBatch(); }); }},
        {"SccEndBatch", "", "ends the batch of calls", 0, 0, call,
         [](Session& s, Call&) { return s.invoke(ENTRY(SccEndBatch), [&] { return s.scc().SccEndBatch(); }); }},
        {"SccDirDiff", "FOLDER", "compares FOLDER with its project", 1, 1, call,
         [](Session& s, Call& c) {
             return s.invoke(ENTRY(SccDirDiff),
                             [&] { return s.scc().SccDirDiff(s.context_, nullptr, c.first(), 0, nullptr); });
         }},
    };
#undef ENTRY
    // The table is built on the first call and lives until the program ends, so references to its
    // commands stay valid, also while a repeat runs further commands.
    return table;
}
