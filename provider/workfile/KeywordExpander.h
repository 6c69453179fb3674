// Keywords in workfiles: the server keeps them contracted (M K M, as in
// "$Revision$"); workfiles hold them expanded with the values of the revision
// written ("$Revision: 1.4 $"). Expansion runs when a revision is written,
// contraction before a check-in and before a workfile is hashed. Keywords are
// recognised by the configured texts, not by fixed names.
//
// The expander holds only settings, fixed when it is built; the mode of a
// file is an argument of each call, so calls from several threads need no
// lock.
#pragma once

#include "protocol/ArchiveRecords.h"
#include "provider/cache/ArchiveAttributes.h"
#include "provider/workfile/KeywordProperties.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How an archive keeps keywords in its workfiles: not at all; in a text file,
// contracted and expanded to any length; in a binary file, found only
// expanded and rewritten in place, so that the file keeps its length.
enum class KeywordMode { None, Text, Binary };
KeywordMode keywordMode(const ArchiveAttributes& attributes);

// Everything one expansion reads.
struct ExpansionInput {
    std::span<const std::uint8_t> content;  // as stored on the server: keywords contracted
    const LogfileInfo* logfileInfo = nullptr;
    int revisionIndex = -1;  // of the revision written, in logfileInfo's list
    std::string_view shortWorkfileName;
    std::string_view requestedLabel;  // empty unless the revision was asked for by label
    std::string_view projectName;
    std::string_view appendedPath;  // folders separated by "/", empty at the project's root
    std::string_view workfileName;  // the full local path
};

// The settings of the keyword properties file.
struct KeywordSettings {
    enum Keyword {
        Author,
        Copyright,
        Date,
        Filename,
        FilePath,
        Header,
        HeaderPath,
        Log,
        Logfile,
        Owner,
        Revision,
        Version,
        Label,
        Project,
        VER,
        Endlog,
        Comment,
        keywordCount
    };
    static constexpr int defaultWordWrapColumn = 82;

    explicit KeywordSettings(const KeywordProperties& properties);

    const std::string& text(Keyword keyword) const { return keywords[keyword]; }

    char marker;  // M; 0 when not set
    char terminator;  // T; 0 when not set
    char copyrightSymbol;
    bool unixPathSeparator;
    std::array<std::string, keywordCount> keywords;
    std::string copyrightMessage;
    std::string lineEnd;
    std::string noLabelText;
    std::string multipleLabelsText;
    int wordWrapColumn;
};

// What an expansion gives: the expanded content, or nothing and why.
struct ExpansionResult {
    enum class Failure {
        none,
        missingValue,  // no full archive information, an index outside its list
        overBound,  // the content would grow past expansionBound
    };
    std::optional<std::vector<std::uint8_t>> content;
    Failure failure = Failure::none;
};

class KeywordExpander {
public:
    // An expansion stops once its output passes the bound for its input: the
    // wire's byte-array bound, past which the workfile could not be checked
    // in again, and a small multiple of the input plus an allowance for the
    // log block of a long history. A log block on every line of a file would
    // otherwise grow it by its whole history per line.
    static constexpr std::size_t expansionGrowthFactor = 8;
    static constexpr std::size_t expansionAllowance = std::size_t(4) << 20;
    static std::size_t expansionBound(std::size_t contentSize);

    explicit KeywordExpander(const KeywordProperties& properties) : settings(properties) {}

    // The content with its keywords expanded for the revision at the input's
    // index; the binary-file attribute of the archive header chooses the mode.
    // Nothing when a value cannot be formed (no full archive information, an
    // index outside the revision list, a creator index outside the modifier
    // list) or when the content would grow past its bound.
    ExpansionResult expandKeywords(const ExpansionInput& input) const;

    // The content with every expanded keyword collapsed again; a content
    // without one comes back unchanged. A binary file keeps its length: each
    // field is blanked over its own width. The texts of Comment fields are
    // appended to `comment`, "; " between two; a field holding only blanks
    // adds nothing.
    std::vector<std::uint8_t> contractKeywords(std::span<const std::uint8_t> content, std::string& comment,
                                               bool binaryFile) const;

    // A description as the log block writes it: line feeds read as blanks,
    // a blank becomes a line break once a line has grown past the word wrap
    // column; no lines for an empty text.
    std::vector<std::string> wrapLines(std::string_view text) const;

    const KeywordSettings& getSettings() const { return settings; }

private:
    KeywordSettings settings;
};

// True when `revision` lies on the line of descent of `branch` (itself
// included): for a revision of depth d (d + 1 elements) not deeper than the
// branch, its first d elements equal the branch's and its element d has the
// branch's major number and a minor number not above the branch's.
bool inLineOfDescent(const RevisionDescriptor& revision, const RevisionDescriptor& branch);
