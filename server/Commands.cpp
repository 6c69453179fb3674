/*
 * Holds the table of the server's commands and the functions behind them. An entry ties the words
 * that select a command to its operands, options, help texts and function. The function gets
 * Arguments that parseArguments has already checked against the entry, and therefore indexes
 * operands and reads --store without testing them. Functions that work on an existing store open
 * it for that one call, print their result through report and return 0; bad option values leave as
 * UsageError and a store with problems as Refusal. Only serve stays, running the server until it
 * stops.
 */
#include "server/Commands.h"

#include "server/Connection.h"

#include "server/Digest.h"
#include "server/Log.h"
#include "server/PasswordInput.h"
#include "server/Server.h"
#include "server/Store.h"
#include "server/StoreLock.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

namespace server {

namespace {

// The flags at the end are required and repeatable. Being required, the option is refused by
// parseArguments when absent or empty, which is what lets the functions below pass its value
// straight to Store. An entry without this option, such as restore, must not read it.
const Option kStoreOption{"store", "DIR", "the folder that holds the store", true, false};
// The numbers in this text are typed by hand, while passwordFromInput uses kPasswordIterations and
// kMinimumPasswordIterations; a change of those constants has to be repeated here.
const Option kIterationsOption{"iterations", "N",
                               "PBKDF2 iterations of the password hash: 600000 unless given, at least 1000", false,
                               false};
// Shared by the two commands that read a password. It is a pointer, not a literal, so the entries
// wrap their own text in std::string before adding it.
const char* const kPasswordHelp =
    "The password is read from standard input: typed twice, without echo, at a terminal;\n"
    "otherwise the first line. It is never given on the command line, and the store\n"
    "keeps only a salted, slow hash of it.\n\n"
    "The hash costs about a quarter of a second per login with the default iterations.\n"
    "Fewer make logins cheaper and the hash weaker: meant for test and benchmark users.";

// The line goes through %s and is never the format itself, so a percent sign in a name prints as
// it is.
void report(const std::string& line) { std::printf("%s\n", line.c_str()); }

// A text that clients chose (a folder, a workfile name) in a line of output:
// it may not split the columns or the lines.
std::string shown(std::string_view text) {
    std::string result;
    for (char c : text) result += shownByte(c);
    return result;
}

// The decimal value of an option, within its bounds; `fallback` when the
// option was not given.
std::uint64_t numberOption(const Arguments& arguments, const std::string& name, std::uint64_t fallback,
                           std::uint64_t least, std::uint64_t most) {
    // An empty text means not given, and the fallback is returned without a check against the
    // bounds.
    std::string text = arguments.value(name);
    if (text.empty()) return fallback;
    std::uint64_t number = 0;
    // from_chars accepts no leading blank or plus sign, and no minus for an unsigned number. It
    // stops at the first character that is no digit, so "80x" parses as 80 and is refused only
    // because end is not the end of the text. A number too large for 64 bits comes back as an
    // error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < least || number > most)
        throw UsageError("--" + name + " needs a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not '" + text + "'");
    return number;
}

// A duration option: a whole number of seconds, or of milliseconds with "ms"
// after it ("90", "90s", "250ms"), within its bounds; `fallback` when not given.
Milliseconds durationOption(const Arguments& arguments, const std::string& name, Milliseconds fallback) {
    std::string text = arguments.value(name);
    if (text.empty()) return fallback;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // What follows the digits: empty for "90", "s" for "90s", "ms" for "250ms". Another rest, such
    // as "m" or " s", makes the value invalid.
    std::string_view unit(end, text.data() + text.size() - end);
    constexpr std::uint64_t kMostSeconds = 7 * 24 * 3600;
    bool valid = error == std::errc() && end != text.data() && (unit.empty() || unit == "s" || unit == "ms");
    // A number without "ms" is in seconds: "90" gives 90000, "250ms" gives 250. The limit of a
    // week is 604800 seconds, so it is compared as 604800000 milliseconds.
    std::uint64_t milliseconds = unit == "ms" ? number : number * 1000;
    if (!valid || number == 0 || milliseconds > kMostSeconds * 1000)
        throw UsageError("--" + name + " needs a duration such as 30 (seconds), 30s or 500ms, up to a week, not '" +
                         text + "'");
    return Milliseconds(milliseconds);
}

// Without --postgres the second argument is an empty string, which stands for a store in a file of
// the folder.
int initStore(const Arguments& arguments) {
    Store::create(arguments.value("store"), arguments.value("postgres"));
    report("Created a store in " + arguments.value("store") + ".");
    return 0;
}

// The hash of the password on standard input, with the iterations asked for.
PasswordHash passwordFromInput(const Arguments& arguments) {
    // The upper bound is the largest 32-bit value, so the cast loses nothing. Being checked here,
    // a wrong --iterations is reported before the password is read.
    auto iterations = static_cast<std::uint32_t>(numberOption(arguments, "iterations", kPasswordIterations,
                                                              kMinimumPasswordIterations,
                                                              std::numeric_limits<std::uint32_t>::max()));
    // The slow hash is taken over the SHA-1 digest of the password, not over the password itself.
    // Whatever verifies a login has to start from the same digest.
    return hashPasswordDigest(sha1(readPassword()), iterations);
}

int addUser(const Arguments& arguments) {
    // Opened first, so that a wrong folder is reported before the password is asked for.
    auto store = Store::open(arguments.value("store"));
    const std::string& name = arguments.operands[0];
    store->addUser(name, passwordFromInput(arguments));
    report("Added user " + name + ".");
    return 0;
}

int listUsers(const Arguments& arguments) {
    for (const auto& user : Store::open(arguments.value("store"))->listUsers()) report(user);
    return 0;
}

// Opens the store before reading the password, for the same reason as addUser.
int changePassword(const Arguments& arguments) {
    auto store = Store::open(arguments.value("store"));
    const std::string& name = arguments.operands[0];
    store->setPassword(name, passwordFromInput(arguments));
    report("Changed the password of " + name + ".");
    return 0;
}

int removeUser(const Arguments& arguments) {
    const std::string& name = arguments.operands[0];
    // The count of released locks is mentioned only when it is not zero, as in "Removed user NAME;
    // released 2 lock(s)."
    int released = Store::open(arguments.value("store"))->removeUser(name);
    report("Removed user " + name + (released ? "; released " + std::to_string(released) + " lock(s)" : "") + ".");
    return 0;
}

int addProject(const Arguments& arguments) {
    std::map<std::string, std::string> properties;
    // The properties are all checked before the store is opened, so a malformed one leaves the
    // store untouched.
    for (const auto& property : arguments.values("property")) {
        // The first equals sign ends the key, so "A=B=C" sets A to "B=C" and "A=" sets it to an
        // empty value; "=B" has no key and is refused.
        auto equals = property.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("--property needs KEY=VALUE, not '" + property + "'");
        // emplace leaves an existing key alone and returns false in second, which turns a repeated
        // key into an error instead of silently keeping the first value.
        if (!properties.emplace(property.substr(0, equals), property.substr(equals + 1)).second)
            throw UsageError("property " + property.substr(0, equals) + " given twice");
    }
    const std::string& name = arguments.operands[0];
    Store::open(arguments.value("store"))->addProject(name, properties);
    report("Added project " + name + " with the view Trunk.");
    return 0;
}

int addView(const Arguments& arguments) {
    const std::string& project = arguments.operands[0];
    const std::string& view = arguments.operands[1];
    Store::open(arguments.value("store"))->addView(project, view);
    report("Added view " + view + " to project " + project + ".");
    return 0;
}

int listProjects(const Arguments& arguments) {
    for (const auto& [project, views] : Store::open(arguments.value("store"))->listViews()) {
        std::string line = project + ":";
        // The first view follows the colon after a blank, later ones follow a comma: "NAME: Trunk,
        // Other".
        for (const auto& view : views) line += (line.back() == ':' ? " " : ", ") + view;
        report(line);
    }
    return 0;
}

std::string utcTime(std::int64_t seconds) {
    auto time = static_cast<std::time_t>(seconds);
    // gmtime_r fills this local struct instead of the buffer that gmtime shares across calls. For
    // 86400 the text is 1970-01-02T00:00:00Z, 20 characters and the ending null, which fits the 32
    // bytes.
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int listLocks(const Arguments& arguments) {
    // PROJECT may be left out, so the operand is looked at only when there is one; an empty name
    // asks for the locks of all projects.
    std::string project = arguments.operands.empty() ? "" : arguments.operands[0];
    auto locks = Store::open(arguments.value("store"))->listLocks(project);
    // Without locks nothing is printed, not even the header. Its columns have to stay in the order
    // of the fields in the loop below.
    if (!locks.empty()) report("PROJECT\tVIEW\tFILE\tREVISION\tUSER\tSINCE\tWORKFILE");
    for (const auto& [directory, name, lock] : locks) {
        // The folder is joined to the file name with a backslash; a file at the top of the view
        // has an empty path and gets none.
        std::string file = directory.appendedPath.empty() ? name : directory.appendedPath + "\\" + name;
        std::string line;
        for (const std::string& field : {directory.project, directory.view, file, revisionString(lock.revision),
                                         lock.user, utcTime(lock.lockedAt), lock.lockedWorkfileName})
            line += shown(field) + '\t';
        // Takes off the tab after the last field only, so an empty workfile name still leaves its
        // column in place.
        line.pop_back();
        report(line);
    }
    return 0;
}

int showVersion(const Arguments&) {
    // libpq reports its version as one number, the major version times 10000 plus the minor:
    // 160003 is shown as 16.3.
    report(std::string("zarn-server ") + ZARN_SERVER_VERSION + ", store schema version " +
           std::to_string(Store::schemaVersion()) + ", SQLite " + sqlite3_libversion() +
           ", libpq " + std::to_string(PQlibVersion() / 10000) + "." + std::to_string(PQlibVersion() % 10000));
    return 0;
}

int backUp(const Arguments& arguments) {
    const std::string& destination = arguments.operands[0];
    Store::open(arguments.value("store"))->backup(destination);
    report("Backed up the store in " + arguments.value("store") + " to " + destination + ".");
    return 0;
}

int restore(const Arguments& arguments) {
    // Called on the class, without opening a store: the target is the second operand, DIR, and
    // this command has no --store.
    Store::restore(arguments.operands[0], arguments.operands[1]);
    report("Restored the backup in " + arguments.operands[0] + " to a store in " + arguments.operands[1] + ".");
    return 0;
}

int check(const Arguments& arguments) {
    auto problems = Store::open(arguments.value("store"))->check();
    // The problems are listed before the throw, so the caller sees each of them and not just their
    // number.
    for (const auto& problem : problems) report(shown(problem));
    if (!problems.empty())
        throw Refusal("the store in " + arguments.value("store") + " has " + std::to_string(problems.size()) +
                      " problem(s)");
    report("The store in " + arguments.value("store") + " is sound.");
    return 0;
}

int serve(const Arguments& arguments) {
    // The defaults come from ServeOptions itself: each option passes the present value as its
    // fallback, so one that was not given changes nothing.
    ServeOptions options;
    if (!arguments.value("bind").empty()) options.bindAddress = arguments.value("bind");
    // The bound of 65535 makes the cast to 16 bits exact. 0 is allowed and lets the system choose
    // the port.
    options.port = static_cast<std::uint16_t>(numberOption(arguments, "port", options.port, 0, 65535));
    if (!arguments.value("name").empty()) options.serverName = arguments.value("name");
    auto& limits = options.limits;
    limits.loginTimeout = durationOption(arguments, "login-timeout", limits.loginTimeout);
    limits.idleTimeout = durationOption(arguments, "idle-timeout", limits.idleTimeout);
    limits.sendTimeout = durationOption(arguments, "send-timeout", limits.sendTimeout);
    // The default is also the upper bound, so this option can lower the limit but not raise it.
    limits.maxContentBytes = numberOption(arguments, "max-content", limits.maxContentBytes, 1, limits.maxContentBytes);
    options.loginDelay = durationOption(arguments, "login-delay", options.loginDelay);
    options.maxConnections = numberOption(arguments, "max-connections", options.maxConnections, 1, 100000);
    if (!arguments.value("log").empty()) openLogFile(arguments.value("log"));
    // The store's threads must not take a signal meant for the server.
    Server::holdStopSignals();
    // Many servers may serve a store on PostgreSQL; one alone serves a store's file.
    std::optional<StoreLock> serving;
    // The lock is taken before the store is opened. It is declared before store and server because
    // locals are destroyed in reverse order: the server goes first, then the store, and the lock
    // is given up last.
    if (!Store::onPostgres(arguments.value("store"))) serving.emplace(arguments.value("store"));
    auto store = Store::open(arguments.value("store"));
    Server server(*store, options);
    // The first line of standard output, for whoever started the server on port 0.
    report("listening on " + server.address());
    // Output to a pipe or file is buffered, and run returns only when the server stops; without
    // the flush a waiting parent process would not see the address until then.
    std::fflush(stdout);
    server.run();
    return 0;
}

// The entries copy kStoreOption, kIterationsOption and kPasswordHelp, which must therefore stay
// defined above in this file. The number of operands named in an entry has to match the indexes
// its function uses. helpText starts the text of an option at column 30 (2 blanks and a label
// padded to 28), so a line break inside such a text is followed by 30 blanks.
const Command kCommands[] = {
    {{"init"},
     {},
     {{"postgres", "URL",
       "keeps the store in this PostgreSQL database (a libpq connection\n"
       "                              URL or keywords) instead of a file in DIR",
       false, false},
      kStoreOption},
     "create a store",
     "Creates the folder DIR if needed, an empty store in it and the file server.properties\n"
     "with the settings for new archives. Refuses a folder that already holds a store.\n"
     "With --postgres, creates the store's tables in that database instead (refusing one\n"
     "that holds a store) and names it in server.properties; any number of servers may then\n"
     "serve the store, each from a folder with those settings. Keep the database's password\n"
     "in libpq's password file (~/.pgpass) rather than in the URL: a password in the URL\n"
     "is kept in server.properties, readable by its owner alone.",
     initStore},
    {{"user", "add"},
     {"NAME"},
     {kIterationsOption, kStoreOption},
     "add a user; the password comes from standard input",
     std::string("Adds the user NAME: at most 31 bytes, printable, without blanks or commas.\n") + kPasswordHelp,
     addUser},
    {{"user", "list"}, {}, {kStoreOption}, "list the users", "Lists the users by name, one a line.", listUsers},
    {{"user", "passwd"},
     {"NAME"},
     {kIterationsOption, kStoreOption},
     "change a user's password; the new one comes from standard input",
     std::string("Gives the user NAME a new password; the user's locks stay, and sessions already\n"
                 "logged in go on. ") +
         kPasswordHelp,
     changePassword},
    {{"user", "remove"},
     {"NAME"},
     {kStoreOption},
     "remove a user, releasing their locks",
     "Removes the user NAME. The locks the user holds are released; the revisions they\n"
     "checked in keep their name.",
     removeUser},
    {{"project", "add"},
     {"NAME"},
     {{"property", "KEY=VALUE", "a property of the project; may be given more than once", false, true}, kStoreOption},
     "add a project with its view Trunk",
     "Adds the project NAME with the view Trunk and the given properties, which clients\n"
     "receive with the list of projects.",
     addProject},
    {{"project", "add-view"},
     {"PROJECT", "VIEW"},
     {kStoreOption},
     "add a view to a project",
     "Adds the view VIEW to the project PROJECT. A new view starts without archives.",
     addView},
    {{"project", "list"},
     {},
     {kStoreOption},
     "list the projects with their views",
     "Lists each project, one a line, with its views in the order they were added.",
     listProjects},
    {{"locks"},
     {"[PROJECT]"},
     {kStoreOption},
     "list the locks, of every project or of one",
     "Lists each lock: its project, view, file, revision and user, since when (UTC) and\n"
     "the workfile it was taken for, in columns split by tabs under a header line.",
     listLocks},
    {{"version"}, {}, {}, "show the version (also --version)",
     "Shows the server's version, the schema version of its stores, SQLite's and libpq's.", showVersion},
    {{"backup"},
     {"DEST"},
     {kStoreOption},
     "copy the store, while it is served, into a new folder",
     "Copies the store as of one moment, with its settings file, into the folder DEST,\n"
     "which must not hold a store. A server may go on serving meanwhile; a copy of the\n"
     "files instead would miss what is still in the store's write-ahead log. A store on\n"
     "PostgreSQL is refused: PostgreSQL's own tools (pg_dump, pg_restore) back it up.",
     backUp},
    {{"restore"},
     {"SRC", "DIR"},
     {},
     "make a store in a new folder from a backup",
     "Makes a store in the folder DIR from the backup in SRC, with its settings file, and\n"
     "brings it up to this server's schema version. Refuses a DIR that holds a store or\n"
     "that a process uses. Serve DIR, or move it in place of the old store while no\n"
     "server runs. A store on PostgreSQL is restored with PostgreSQL's own tools\n"
     "(pg_restore), not with this command.",
     restore},
    {{"check"},
     {},
     {kStoreOption},
     "check the store's integrity",
     "Runs SQLite's integrity check on the store, checks its references and the rules of\n"
     "its schema, and lists what is wrong; exit code 1 when anything is. A server may go\n"
     "on serving meanwhile. On PostgreSQL, the database keeps the references itself: the\n"
     "rules of the schema are checked.",
     check},
    {{"serve"},
     {},
     {{"bind", "ADDRESS", "the address to listen on, IPv4 or IPv6 (:: for all): 127.0.0.1 unless given", false,
       false},
      {"port", "N", "the TCP port: 9889 unless given; 0 takes a free one", false, false},
      {"name", "SERVERNAME", "the name the server gives itself: zarn-server unless given", false, false},
      {"login-timeout", "DURATION", "closes a connection not logged in by then: 30s unless given", false, false},
      {"idle-timeout", "DURATION",
       "closes a connection that sends nothing for so long, not even a heartbeat: 120s unless given", false, false},
      {"send-timeout", "DURATION", "drops a client that takes none of its messages for so long: 120s unless given",
       false, false},
      {"max-content", "BYTES", "the largest file a client may check in or add: 268435456 unless given", false,
       false},
      {"max-connections", "N", "closes connections beyond N at once: 1000 unless given", false, false},
      {"log", "FILE", "appends the log to FILE too, reopened on SIGHUP", false, false},
      {"login-delay", "DURATION",
       "the wait of a login after a refused one of the same user or connection, doubled\n"
       "                              for each further refusal up to 32 times: 1s unless given",
       false, false},
      kStoreOption},
     "serve clients until SIGINT or SIGTERM",
     "Serves the store to clients until SIGINT or SIGTERM, then closes every connection\n"
     "and the store. The first line on standard output is \"listening on ADDRESS:PORT\",\n"
     "with the port taken. Standard error gets one line per connection, login and\n"
     "refused request; so does the --log file, which SIGHUP reopens (after a log\n"
     "rotation). Refuses a store that another server serves. A DURATION is seconds\n"
     "(30, 30s) or milliseconds (500ms).",
     serve},
};

}  // namespace

// The span points into the static table and stays valid for the whole run. The table is built at
// program start, so initializers of globals in other files must not call this.
std::span<const Command> commands() { return kCommands; }

}  // namespace server
