/*
 * Fills in the keywords of a workfile's content from the archive's data on one revision. In a text
 * file a contracted keyword grows into a field or a log block; in a binary file a field that is
 * already expanded is rewritten within its width. expandKeywords checks the input and runs a
 * one-time Expansion, which copies the content from marker to marker and puts fields in between.
 * Trouble on the way is thrown as a Failure and comes back as a result without content. What is
 * written here has to stay readable to contraction, which shares the keyword syntax.
 */
#include "provider/workfile/KeywordExpander.h"

#include "platform/environment.h"
#include "platform/text.h"
#include "provider/workfile/KeywordSyntax.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace keywordsyntax;
using Keyword = KeywordSettings::Keyword;

namespace {

// The settings constructor stores the text of key k at index k, so moving a key in this list gives
// its text to another keyword.
constexpr const char* keywordKeys[KeywordSettings::keywordCount] = {
    "Author", "Copyright", "Date",  "Filename", "FilePath", "Header",  "HeaderPath", "Log",     "Logfile",
    "Owner",  "Revision",  "Version", "Label",  "Project",  "VER",     "Endlog",     "Comment"};
// Stands between the comment prefix and each description line of a log block; the lines that name
// a revision go without it.
constexpr const char* logIndent = "  ";

// Just the first byte of a longer property counts, and an empty property gives a zero byte.
char firstByte(const std::string& value) { return value.empty() ? '\0' : value[0]; }

// "%A, %B %#d, %Y %#I:%M:%S %p", where "#" drops leading zeros as it does on
// Windows, with the names of the C locale on every system; empty when local
// time cannot represent the time.
std::string formatDate(std::int64_t seconds) {
    static const char* const weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    auto local = platform::environment::localTime(seconds);
    if (!local) return {};
    // Midnight and noon both leave 0, which is printed as 12: hour 0 becomes 12 AM, hour 12
    // becomes 12 PM and hour 13 becomes 1 PM.
    int hour = local->tm_hour % 12;
    char text[128];
    std::snprintf(text, sizeof text, "%s, %s %d, %d %d:%02d:%02d %s", weekdays[local->tm_wday % 7],
                  months[local->tm_mon % 12], local->tm_mday, local->tm_year + 1900, hour == 0 ? 12 : hour,
                  local->tm_min, local->tm_sec, local->tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string formatYear(std::int64_t seconds) {
    auto local = platform::environment::localTime(seconds);
    return local ? std::to_string(local->tm_year + 1900) : std::string();
}

using Failure = ExpansionResult::Failure;

// One run of expandKeywords over one content.
class Expansion {
public:
    // Dereferences the logfile info and indexes the revision without a check, so expandKeywords
    // must have tested both before. The object keeps references to its arguments and must not
    // outlive them.
    Expansion(const KeywordSettings& settings, const KeywordExpander& expander, const ExpansionInput& input)
        : settings(settings),
          expander(expander),
          input(input),
          info(*input.logfileInfo),
          revision(info.revisions.revisionHeaders[static_cast<std::size_t>(input.revisionIndex)]),
          binary(ArchiveAttributes::fromHeader(info.header.logfileHeader.attributeBits.get()).isBinaryfile()),
          text(view(input.content)),
          bound(KeywordExpander::expansionBound(text.size())) {}

    // Copies the content piece by piece: `pending` is the first byte not yet copied, `at` the
    // place where the search for a marker goes on. With '$' as marker, "a$Date$b" first gives
    // "a$"; the match closes at 6, write adds the rest of the field with its own closing marker,
    // and copying resumes at 7 with "b".
    std::vector<std::uint8_t> run() {
        out.reserve(text.size() + text.size() / 8 + 256);
        std::size_t pending = 0;
        std::size_t at = 0;
        while (const void* hit = at < text.size() ? std::memchr(text.data() + at, settings.marker, text.size() - at)
                                                  : nullptr) {
            std::size_t field = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
            append(out, text.substr(pending, field - pending));  // up to and including the opening marker
            // Without a match the search goes on right after this marker, so the next marker gets
            // its own chance to open a field.
            pending = at = field;
            if (auto match = matchAt(field)) {
                write(*match, field);
                checkBound();
                // Stepping over the closing marker keeps it from opening another field.
                pending = at = match->close + 1;
            }
        }
        append(out, text.substr(pending));
        checkBound();
        // `out` is a member, so without the move it would be copied. It is left moved-from, which
        // allows one run per object.
        return std::move(out);
    }

private:
    // The first keyword that stands at `at` in the form the mode looks for:
    // contracted in a text file, expanded in a binary one.
    std::optional<KeywordMatch> matchAt(std::size_t at) const {
        if (!binary) return contractedKeywordAt(text, at, settings);
        // The order of fieldOrder decides when more than one keyword could match at the same
        // place.
        for (Keyword keyword : fieldOrder) {
            if (keyword == Keyword::Log) continue;  // a log block has no fixed width
            std::size_t close = expandedFieldClose(text, at, keyword, settings, true);
            if (close != std::string_view::npos) return KeywordMatch{keyword, close, std::nullopt};
        }
        return std::nullopt;
    }

    // A size equal to the bound still passes. The test follows the append, so the output may go
    // past the bound by one piece before the run is given up.
    void checkBound() const {
        if (out.size() > bound) throw Failure::overBound;
    }

    // `at` is the first byte of the name; run has already copied the opening marker. Every branch
    // therefore has to begin with the name and end with a closing marker, since run skips the old
    // one.
    void write(const KeywordMatch& match, std::size_t at) {
        if (match.keyword == Keyword::Log) return writeLog(match.count);
        // The user's note to the next check-in, read as contraction reads it.
        if (match.keyword == Keyword::Comment) return append(out, text.substr(at, match.close - at + 1));
        const std::string& name = settings.text(match.keyword);
        std::string field = match.keyword == Keyword::Copyright
                                ? name + ' ' + copyrightText()
                                : name + settings.terminator + ' ' + value(match.keyword);
        if (!binary) {
            field += ' ';
            field += settings.marker;
            return append(out, field);
        }
        // In place: exactly the field's width, a blank and the marker last.
        std::size_t width = match.close - at + 1;
        std::size_t layout = match.keyword == Keyword::Copyright ? name.size() + 2 : name.size() + 4;
        if (width < layout) return append(out, text.substr(at, width));
        field.resize(width - 2, ' ');
        field += ' ';
        field += settings.marker;
        append(out, field);
    }

    // The only markers of a log block are those of its header and of its
    // closing sequence. A marker in the comment prefix or a description
    // could, with what follows it, close the block early or stand for the
    // header of another block when it is contracted again.
    std::string withoutMarkers(std::string value) const {
        std::replace(value.begin(), value.end(), settings.marker, ' ');
        return value;
    }

    std::string pathConverted(std::string value) const {
        if (settings.unixPathSeparator) std::replace(value.begin(), value.end(), '\\', '/');
        return value;
    }

    // Computes a value at its first use and keeps it for later fields of the same content.
    // Computing one may ask for others, as the header does for date and owner; the fixed array
    // keeps references to earlier values valid meanwhile. The cache belongs to the written
    // revision, so log entries of other revisions must not use it.
    const std::string& value(Keyword keyword) {
        std::optional<std::string>& cached = values[keyword];
        if (!cached) cached = fieldValue(computeValue(keyword), settings);
        return *cached;
    }

    std::string computeValue(Keyword keyword) {
        std::string shortName(input.shortWorkfileName);
        switch (keyword) {
        case Keyword::Author:
            return authorOf(revision);
        case Keyword::Date:
            return formatDate(revision.checkInDate.get());
        case Keyword::Filename: {
            std::string name(input.workfileName);
            // Raises a drive letter, so "c:\work\a.c" starts with "C:". A path that begins with a
            // backslash has no letter there and is left alone.
            if (!name.empty() && name[0] != '\\') name[0] = platform::text::upperCase(name[0]);
            return pathConverted(name);
        }
        case Keyword::FilePath:
            return pathConverted(input.appendedPath.empty() ? shortName
                                                            : std::string(input.appendedPath) + "/" + shortName);
        case Keyword::Header:
            return header(shortName);
        case Keyword::HeaderPath:
            return header(value(Keyword::FilePath));
        case Keyword::Logfile:
            // Project "P", path "src" and file "a.c" give "REMOTE//P//src/a.c". Unlike FilePath,
            // this form keeps its slash before the file name when the path is empty.
            return pathConverted("REMOTE//" + std::string(input.projectName) + "//" + std::string(input.appendedPath) +
                                 "/" + shortName);
        case Keyword::Owner:
            return info.header.owner.get();
        case Keyword::Revision:
            return revision.revisionString();
        case Keyword::Version:
        case Keyword::Label:
            return label();
        case Keyword::Project:
            return std::string(input.projectName);
        case Keyword::VER: {
            // Drops the last extension, so "main.c" with label "R1" gives "main R1". A dot in
            // first place starts the name and isn't taken for an extension: ".profile" stays
            // whole.
            std::size_t dot = shortName.rfind('.');
            return (dot == std::string::npos || dot == 0 ? shortName : shortName.substr(0, dot)) + " " + label();
        }
        default:
            return {};
        }
    }

    // A missing author fails the whole expansion, also when it is missing from an older revision
    // listed in a log block.
    std::string authorOf(const RevisionHeader& header) const {
        auto author = header.author();
        if (!author) throw Failure::missingValue;
        return *author;
    }

    std::string header(const std::string& name) {
        // The colon is fixed here, whatever the terminator is set to. A file "a.c" at revision 1.4
        // begins with "a.c Revision:1.4" if the keyword's text is "Revision".
        return name + " " + settings.text(Keyword::Revision) + ":" + revision.revisionString() + " " +
               value(Keyword::Date) + " " + value(Keyword::Owner);
    }

    std::string label() const {
        const auto& labels = info.header.labels;
        if (!input.requestedLabel.empty()) {
            // A requested label needs to exist in the archive; which revision it marks is not
            // compared. If it is absent, the revision's own labels are not tried.
            for (const LabelInfo& label : labels)
                if (label.labelString.get() == input.requestedLabel) return std::string(input.requestedLabel);
            return settings.noLabelText;
        }
        std::string revisionString = revision.revisionString();
        const LabelInfo* found = nullptr;
        for (const LabelInfo& label : labels) {
            if (label.revisionString() != revisionString) continue;
            // A second label on the same revision ends the search, as no single one can then be
            // named.
            if (found) return settings.multipleLabelsText;
            found = &label;
        }
        if (found) return found->labelString.get();
        if (revision.labelFallbackFlag.get() != 0) {
            // With the flag set and no label of its own, the revision takes the first label whose
            // revision string equals its own without the last part: "1.4" looks for "1".
            std::size_t dot = revisionString.rfind('.');
            std::string shortened = dot == std::string::npos ? std::string() : revisionString.substr(0, dot);
            for (const LabelInfo& label : labels)
                if (label.revisionString() == shortened) return label.labelString.get();
        }
        return settings.noLabelText;
    }

    // The revisions whose history the written one carries: on the trunk, it
    // and the older trunk revisions; on a branch, its line of descent.
    std::vector<const RevisionHeader*> lineOfRevisions() const {
        // Holds pointers into the archive's headers, in their order there. The log block depends
        // on that order, because a count keeps the entries at the front.
        std::vector<const RevisionHeader*> line;
        const auto& headers = info.revisions.revisionHeaders;
        if (revision.depth.get() == 0) {
            for (auto it = headers.begin() + input.revisionIndex; it != headers.end(); ++it)
                if (it->depth.get() == 0) line.push_back(&*it);
        } else {
            for (const RevisionHeader& header : headers)
                if (inLineOfDescent(header.revisionDescriptor, revision.revisionDescriptor)) line.push_back(&header);
        }
        return line;
    }

    std::string copyrightText() {
        auto line = lineOfRevisions();
        std::string years;
        if (!line.empty()) {
            // The years come from the earliest and latest check-in dates, not from the positions
            // in the line. Dates in 1999 and 2003 give "1999-2003", and dates within one year give
            // that year once.
            auto [first, last] = std::minmax_element(line.begin(), line.end(), [](auto* a, auto* b) {
                return a->checkInDate.get() < b->checkInDate.get();
            });
            std::string from = formatYear((*first)->checkInDate.get());
            std::string to = formatYear((*last)->checkInDate.get());
            years = from == to ? from : from + "-" + to;
        }
        return copyrightValue(settings, years);
    }

    // Markers are blanked before wrapping. An empty description has no lines and writes nothing.
    void writeLines(const std::string& prefix, const std::string& description) {
        for (const std::string& line : expander.wrapLines(withoutMarkers(description))) {
            append(out, prefix);
            append(out, logIndent);
            append(out, line);
            append(out, settings.lineEnd);
        }
    }

    // The log block: its header line, the module description and one entry
    // per revision of the line, up to the count when one was given.
    void writeLog(std::optional<std::string_view> count) {
        const std::string& lineEnd = settings.lineEnd;
        const std::string prefix = withoutMarkers(info.header.commentPrefix.get());
        std::string header = settings.text(Keyword::Log);
        if (count) header += *count;
        header += settings.terminator;
        // The closing marker must stay on the header's own line, because contraction looks for it
        // there. A line with just the prefix follows.
        header += ' ' + value(Keyword::Logfile) + ' ' + settings.marker + lineEnd + prefix + lineEnd;
        append(out, header);
        writeLines(prefix, info.header.moduleDescription.get());
        // The prefix is left without a line end, because what comes next, an entry or the closing
        // sequence, starts with one.
        append(out, prefix);

        auto line = lineOfRevisions();
        std::size_t entries = line.size();
        // A count limits the entries but can't add any: "Log5" on a line of three revisions writes
        // three, and a count of 0 leaves the header and the module description.
        if (count) entries = std::min<std::size_t>(entries, static_cast<std::size_t>(std::stoi(std::string(*count))));
        for (std::size_t i = 0; i < entries; ++i) {
            const RevisionHeader& entry = *line[i];
            // The values are computed afresh for each entry, since value() would give those of the
            // written revision.
            std::string first = lineEnd + prefix + settings.text(Keyword::Revision) + " " +
                                fieldValue(entry.revisionString(), settings) + " " + settings.text(Keyword::Author) +
                                settings.terminator + " " + fieldValue(authorOf(entry), settings) + " " +
                                settings.text(Keyword::Date) + settings.terminator + " " +
                                fieldValue(formatDate(entry.checkInDate.get()), settings) + lineEnd;
            append(out, first);
            writeLines(prefix, entry.description.get());
            append(out, prefix);
            checkBound();  // a block's history may be long on its own
        }
        // Contraction finds the end of the block by this exact sequence of marker, name and
        // marker, so nothing may come between them.
        append(out, lineEnd + prefix + settings.marker + settings.text(Keyword::Endlog) + settings.marker);
    }

    const KeywordSettings& settings;
    const KeywordExpander& expander;
    const ExpansionInput& input;
    // Members are initialized in the order of declaration: `info` has to come before `revision`
    // and `binary`, and `text` before `bound`, which are derived from them.
    const LogfileInfo& info;
    const RevisionHeader& revision;
    const bool binary;
    const std::string_view text;
    const std::size_t bound;
    std::vector<std::uint8_t> out;
    std::array<std::optional<std::string>, KeywordSettings::keywordCount> values;
};

}  // namespace

// The expand attribute decides first, so a binary file without it has mode None. Expansion itself
// looks just at the binary attribute; whether to expand at all has to be settled before
// expandKeywords is called.
KeywordMode keywordMode(const ArchiveAttributes& attributes) {
    if (!attributes.isExpandKeywords()) return KeywordMode::None;
    return attributes.isBinaryfile() ? KeywordMode::Binary : KeywordMode::Text;
}

KeywordSettings::KeywordSettings(const KeywordProperties& properties)
    : marker(firstByte(properties.getProperty("MarkerCharacter"))),
      terminator(firstByte(properties.getProperty("TerminatorMarker"))),
      copyrightSymbol(static_cast<char>(parseDecimalInteger(properties.getProperty("CopyrightSymbol")))),
      unixPathSeparator(platform::text::equalIgnoringCase(properties.getProperty("UseUnixPathSeparator"), "YES")),
      copyrightMessage(properties.getProperty("CopyrightMessage")),
      lineEnd(properties.getProperty("EOLSequence")),
      noLabelText(properties.getProperty("NoLabelLabel")),
      multipleLabelsText(properties.getProperty("MultipleLabels")),
      wordWrapColumn(defaultWordWrapColumn) {
    for (int k = 0; k < keywordCount; ++k) keywords[k] = properties.getProperty(keywordKeys[k]);
    // An empty property leaves the default column in place.
    std::string column = properties.getProperty("WordWrapColumn");
    if (!column.empty()) wordWrapColumn = parseDecimalInteger(column);
}

// The bound grows with the content, has a fixed allowance so that a tiny file still has room for
// its fields, and never exceeds the wire limit.
std::size_t KeywordExpander::expansionBound(std::size_t contentSize) {
    const std::size_t wire = WireLimits::maxByteArrayLength;
    if (contentSize >= wire / expansionGrowthFactor) return wire;  // nor may the product overflow
    return std::min(wire, contentSize * expansionGrowthFactor + expansionAllowance);
}

ExpansionResult KeywordExpander::expandKeywords(const ExpansionInput& input) const {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (!input.logfileInfo || input.revisionIndex < 0 ||
        static_cast<std::size_t>(input.revisionIndex) >= input.logfileInfo->revisions.revisionHeaders.size())
        return {std::nullopt, Failure::missingValue};
    try {
        return {Expansion(settings, *this, input).run(), Failure::none};
    } catch (Failure failure) {
        return {std::nullopt, failure};
    }
}

// The length is tested at each blank, and a break goes to the blank before it. With a column of 5,
// "aaa bbb ccc" has a count of 7 at the second blank, so the first one becomes the break and the
// lines are "aaa" and "bbb ccc". The count then starts again from the blank just reached.
std::vector<std::string> KeywordExpander::wrapLines(std::string_view text) const {
    std::string wrapped(text);
    // Line feeds of the text become blanks, so that any found later is a break set here.
    std::replace(wrapped.begin(), wrapped.end(), '\n', ' ');
    long count = 0;
    std::size_t lastBlank = 0;  // 0: none yet
    for (std::size_t at = 0; at < wrapped.size(); ++at) {
        if (wrapped[at] == ' ') {
            if (lastBlank > 0 && count > settings.wordWrapColumn) {
                wrapped[lastBlank] = '\n';
                count = 0;
            }
            lastBlank = at;
        }
        ++count;
    }
    std::vector<std::string> lines;
    if (wrapped.empty()) return lines;
    for (std::size_t start = 0;;) {
        std::size_t end = wrapped.find('\n', start);
        // For the last line `end` is npos, and substr cuts the resulting large count down to what
        // is left.
        lines.push_back(wrapped.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// True for the branch revision itself and for those it descends from. All elements but the last
// have to be equal, and the last needs the same major number and a minor one no higher. For
// {1,2},{1,3}, the revisions {1,2} and {1,2},{1,1} belong to the line; {1,3} and {1,2},{1,4} do
// not.
bool inLineOfDescent(const RevisionDescriptor& revision, const RevisionDescriptor& branch) {
    const auto& mine = revision.elements;
    const auto& theirs = branch.elements;
    // Refusing an empty descriptor keeps `size() - 1` from wrapping, and refusing a longer one
    // keeps the indexes within `theirs`.
    if (mine.empty() || mine.size() > theirs.size()) return false;
    std::size_t last = mine.size() - 1;
    for (std::size_t i = 0; i < last; ++i)
        if (mine[i].majorNumber != theirs[i].majorNumber || mine[i].minorNumber != theirs[i].minorNumber) return false;
    return mine[last].majorNumber == theirs[last].majorNumber &&
           mine[last].minorNumber.get() <= theirs[last].minorNumber.get();
}
