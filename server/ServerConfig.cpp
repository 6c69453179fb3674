/*
 * Holds the server's settings as defaults overlaid by a properties text. The constructor feeds the
 * built-in text through apply, and load and parse then run the given text through the same apply
 * on such an object, so a setting the text leaves out keeps its default. An unreadable line or an
 * unknown key throws ConfigError instead of being passed over. The two lookups at the end then
 * answer, from a file's name or content, which attributes and which comment prefix it gets.
 */
#include "server/ServerConfig.h"

#include "platform/properties.h"
#include "platform/text.h"
#include "server/Model.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace server {

namespace {

using platform::text::lowerCase;

constexpr std::string_view kDefaultText = R"(# Settings for new archives. Lines are KEY = VALUE, as in every properties
# file of the provider (docs/configuration.md): a backslash escapes, so one
# is written \\. A value may be put in double quotes to keep blanks at its
# ends.

# Attribute names, separated by commas: CHECKLOCK, DELETEWORK, EXPANDKEYWORDS,
# PROTECTARCHIVE, PROTECTWORKFILE, BINARYFILE, JOURNALFILE, COMPRESSION,
# AUTOMERGE, COMPUTEDELTA, LATESTREVONLY. The server keeps every revision
# whole, so COMPUTEDELTA is left out.
text.attributes = CHECKLOCK, EXPANDKEYWORDS, PROTECTWORKFILE
binary.attributes = CHECKLOCK, BINARYFILE, PROTECTWORKFILE

# Files with these extensions are binary; so is any file whose content holds
# a NUL byte.
binary.extensions = a, avi, bin, bmp, class, cur, dll, doc, docx, exe, gif, gz, ico, jar, jpeg, jpg, lib, mp3, mp4, msi, o, obj, pch, pdb, pdf, png, ppt, pptx, res, so, tar, tgz, tif, tiff, ttf, wav, xls, xlsx, zip, 7z

# The comment prefix of the log that keyword expansion writes, by extension;
# comment.prefix alone is for every other file.
comment.prefix = ""
comment.prefix.c = " * "
comment.prefix.h = " * "
comment.prefix.cpp = "// "
comment.prefix.cxx = "// "
comment.prefix.cc = "// "
comment.prefix.hpp = "// "
comment.prefix.hxx = "// "
comment.prefix.java = "// "
comment.prefix.cs = "// "
comment.prefix.js = "// "
comment.prefix.py = "# "
comment.prefix.sh = "# "
comment.prefix.pl = "# "
comment.prefix.mak = "# "
comment.prefix.properties = "# "
comment.prefix.sql = "-- "
comment.prefix.bas = "' "
comment.prefix.vb = "' "
comment.prefix.bat = "REM "
comment.prefix.ini = "; "
comment.prefix.asm = "; "
)";

std::string_view trim(std::string_view text) {
    const char* blanks = " \t";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  a b " the first character kept is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
    // remain and the inner blank stays.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string extensionOf(std::string_view shortWorkfileName) {
    auto dot = shortWorkfileName.rfind('.');
    // Only what follows the last dot counts, in lower case: "x.tar.GZ" gives "gz", and a name
    // without a dot gives an empty extension.
    return dot == std::string_view::npos ? std::string() : lowerCase(shortWorkfileName.substr(dot + 1));
}

template <class Visit>
void forEachItem(std::string_view list, Visit visit) {
    // Blank items are passed over, so "a, ,b," visits a and b. Each item is a view into the list,
    // good only while the list's text lives.
    while (!list.empty()) {
        auto comma = list.find(',');
        auto item = trim(list.substr(0, comma));
        if (!item.empty()) visit(item);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
}

}  // namespace

ServerConfig::ServerConfig() { apply(kDefaultText, "built-in settings"); }

std::string_view ServerConfig::defaultText() { return kDefaultText; }

std::string ServerConfig::postgresText(const std::string& connection) {
    return "\n# The PostgreSQL database that holds the store: a libpq connection URL or\n"
           "# keywords. Keep its password in libpq's password file (~/.pgpass), not here.\n"
           "postgres.database = " +
           platform::properties::escapeText(connection) +
           "\n\n# The most connections to the database that a server holds at once.\n"
           "postgres.connections = 16\n";
}

ServerConfig ServerConfig::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Only a file that is not there means defaults. One that exists but cannot be opened is an
        // error, so that its settings are not silently ignored.
        if (!std::filesystem::exists(file)) return ServerConfig();
        throw ConfigError("cannot read " + file.string());
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text, file.string());
}

ServerConfig ServerConfig::parse(std::string_view text, const std::string& origin) {
    ServerConfig config;
    config.apply(text, origin);
    return config;
}

// Settings take effect one by one, so an entry that throws leaves those before it applied; the
// constructor, load and parse then hand out no object at all.
void ServerConfig::apply(std::string_view text, const std::string& origin) {
    platform::properties::Contents contents = platform::properties::parse(text);
    if (!contents.unreadableLines.empty())
        throw ConfigError(platform::properties::unreadableLineText(origin, contents.unreadableLines.front()));
    for (const platform::properties::Entry& entry : contents.entries) {
        auto fail = [&](const std::string& message) {
            throw ConfigError(origin + ":" + std::to_string(entry.line) + ": " + message);
        };
        const std::string& key = entry.key;
        std::string unescaped = platform::properties::unescapeText(entry.rawValue);
        std::string_view value = unescaped;
        // Quotes come off after unescaping, and only as a pair: " * " in quotes keeps its blanks,
        // while a lone quote is shorter than 2 and stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

        if (key == "text.attributes" || key == "binary.attributes") {
            // The word holds COMPUTEDELTA inverted: naming it clears the bit.
            std::uint32_t word = attribute::COMPUTEDELTA;
            forEachItem(value, [&](std::string_view name) {
                auto bit = std::find(std::begin(attribute::names), std::end(attribute::names), name);
                if (bit == std::end(attribute::names)) fail("unknown attribute " + std::string(name));
                // A name's place in the table is its bit: index 3 gives 1u << 3 = 8. Names have to
                // match exactly, case included.
                std::uint32_t mask = 1u << (bit - std::begin(attribute::names));
                word = mask == attribute::COMPUTEDELTA ? word & ~mask : word | mask;
            });
            (key == "text.attributes" ? textAttributes_ : binaryAttributes_) = word;
        } else if (key == "binary.extensions") {
            // The list given replaces the default one as a whole, whereas the comment prefixes
            // below are replaced one extension at a time.
            binaryExtensions_.clear();
            forEachItem(value, [&](std::string_view item) {
                // ".PNG" and "png" are stored alike, in the form extensionOf gives.
                if (item.front() == '.') item.remove_prefix(1);
                binaryExtensions_.insert(lowerCase(item));
            });
        } else if (key == "comment.prefix") {
            commentPrefix_ = value;
        } else if (key.starts_with("comment.prefix.")) {
            // sizeof counts the closing NUL, so minus 1 skips the 15 characters of the prefix:
            // "comment.prefix.CPP" sets the entry "cpp".
            commentPrefixes_[lowerCase(key.substr(sizeof("comment.prefix.") - 1))] = value;
        } else if (key == "postgres.database") {
            postgresDatabase_ = value;
        } else if (key == "postgres.connections") {
            int number = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars stops at the first character that is no digit, so the end is checked too:
            // "16x" reads 16 but is refused.
            if (error != std::errc() || end != value.data() + value.size() || number < 1 || number > 1000)
                fail("postgres.connections needs a whole number from 1 to 1000");
            postgresConnections_ = number;
        } else {
            fail("unknown setting " + key);
        }
    }
}

std::uint32_t ServerConfig::attributesFor(std::string_view shortWorkfileName, std::string_view content) const {
    // The extension is tried first; the content is searched only when the name does not decide.
    bool binary =
        binaryExtensions_.count(extensionOf(shortWorkfileName)) != 0 || content.find('\0') != std::string_view::npos;
    return binary ? binaryAttributes_ : textAttributes_;
}

std::string ServerConfig::commentPrefixFor(std::string_view shortWorkfileName) const {
    auto found = commentPrefixes_.find(extensionOf(shortWorkfileName));
    return found == commentPrefixes_.end() ? commentPrefix_ : found->second;
}

}  // namespace server
