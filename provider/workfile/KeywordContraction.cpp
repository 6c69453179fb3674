// contractKeywords: every expanded field back to its contracted form, before
// a check-in and before a workfile is hashed. It reads the content as
// expansion does, so that contracting what expansion wrote gives back what
// it read: a keyword still contracted is passed over whole, and its closing
// marker never opens a field.
#include "provider/workfile/KeywordExpander.h"
#include "provider/workfile/KeywordSyntax.h"

#include <cstring>

using namespace keywordsyntax;
using Keyword = KeywordSettings::Keyword;

namespace {

class Contraction {
public:
    Contraction(const KeywordSettings& settings, std::span<const std::uint8_t> content, std::string& comment,
                bool binary)
        : settings(settings),
          text(view(content)),
          comment(comment),
          binary(binary),
          endlogSequence(settings.marker + settings.text(Keyword::Endlog) + settings.marker),
          logOpening(settings.marker + settings.text(Keyword::Log)) {}

    std::vector<std::uint8_t> run() {
        out.reserve(text.size());
        std::size_t pending = 0;
        std::size_t at = 0;
        while (const void* hit = at < text.size() ? std::memchr(text.data() + at, settings.marker, text.size() - at)
                                                  : nullptr) {
            std::size_t marker = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            at = marker + 1;
            auto field = matchAt(at);
            if (!field) {
                // The marker stays pending; so does a keyword still contracted, whole.
                if (auto kept = binary ? std::nullopt : contractedKeywordAt(text, at, settings)) at = kept->close + 1;
                continue;
            }
            append(out, text.substr(pending, marker - pending));
            write(*field, marker);
            pending = at = field->end;
        }
        append(out, text.substr(pending));
        return std::move(out);
    }

private:
    struct Field {
        Keyword keyword;
        std::size_t close;  // the marker that closes the field's first line
        std::size_t end;    // one past the whole construct
        std::string_view count;  // the digits of "Log5"
    };

    std::optional<Field> matchAt(std::size_t at) {
        for (Keyword keyword : fieldOrder) {
            if (keyword == Keyword::Log) {
                if (auto block = logBlockAt(at, settings.text(keyword))) return block;
                continue;
            }
            std::size_t close = expandedFieldClose(text, at, keyword, settings, binary);
            if (close != std::string_view::npos) return Field{keyword, close, close + 1, {}};
        }
        return std::nullopt;
    }

    struct LogHeader {
        std::size_t close;  // the marker that ends the header's line
        std::string_view count;
    };

    // Log, up to four digits, the terminator and a marker on the same line.
    std::optional<LogHeader> logHeaderAt(std::size_t at, const std::string& name) const {
        if (!nameAt(text, at, name)) return std::nullopt;
        std::string_view count = text.substr(at + name.size(), digitsAt(text, at + name.size(), maxLogCountDigits));
        std::size_t terminator = at + name.size() + count.size();
        if (terminator >= text.size() || text[terminator] != settings.terminator) return std::nullopt;
        std::size_t close = closingMarker(text, terminator + 1, settings);
        if (close == std::string_view::npos) return std::nullopt;
        return LogHeader{close, count};
    }

    // Whether a log header opening in [from, end) closes before `end`. The
    // first one there decides: any later one opens after its close.
    bool logHeaderWithin(std::size_t from, std::size_t end, const std::string& name) const {
        const std::string_view before(text.data(), end);
        for (std::size_t at = before.find(logOpening, from); at != std::string_view::npos;
             at = before.find(logOpening, at + 1))
            if (auto header = logHeaderAt(at + 1, name)) return header->close < end;
        return false;
    }

    // A log header and the first marker-Endlog-marker sequence after it,
    // unless another log header lies wholly between them: that one owns the
    // sequence, and this one is text before its block. The lines of a block
    // hold no marker of their own (expansion sees to it), so a header that
    // closes only at the sequence is no other block's.
    std::optional<Field> logBlockAt(std::size_t at, const std::string& name) {
        // A log block is never written into a binary file, and blanking one
        // would blank whatever lies before its end.
        if (binary) return std::nullopt;
        auto header = logHeaderAt(at, name);
        if (!header) return std::nullopt;
        std::size_t endlog = endlogFrom(header->close);
        if (endlog == std::string_view::npos || logHeaderWithin(header->close, endlog, name)) return std::nullopt;
        return Field{Keyword::Log, header->close, endlog + endlogSequence.size(), header->count};
    }

    // The first marker-Endlog-marker sequence at or after `from`. Scanning
    // only moves forward, so one search serves every block header up to the
    // sequence it found, and a failed search every later one.
    std::size_t endlogFrom(std::size_t from) {
        if (!endlogSearched || (endlogAt != std::string_view::npos && endlogAt < from)) {
            endlogAt = text.find(endlogSequence, from);
            endlogSearched = true;
        }
        return endlogAt;
    }

    void write(const Field& field, std::size_t marker) {
        const std::string& name = settings.text(field.keyword);
        if (field.keyword == Keyword::Comment) collectComment(field.close, marker + 1 + name.size() + 2);
        if (binary) {
            // In place, over the field's own width.
            std::string blanked(field.end - marker, ' ');
            blanked.replace(1, name.size(), name);
            if (field.keyword != Keyword::Copyright) blanked[1 + name.size()] = settings.terminator;
            blanked.front() = blanked.back() = settings.marker;
            return append(out, blanked);
        }
        if (field.keyword == Keyword::Comment) return;
        std::string contracted(1, settings.marker);
        contracted += name;
        contracted += field.count;
        contracted += settings.marker;
        append(out, contracted);
    }

    // The text from the second byte after the terminator up to the closing
    // marker, the blank before it included. Blanks alone are no comment: a
    // binary file keeps its blanked field from one check-in to the next.
    void collectComment(std::size_t close, std::size_t start) {
        std::string_view collected = start < close ? text.substr(start, close - start) : std::string_view();
        if (collected.find_first_not_of(' ') == std::string_view::npos) return;
        if (!comment.empty()) comment += "; ";
        comment += collected;
    }

    const KeywordSettings& settings;
    const std::string_view text;
    std::string& comment;
    const bool binary;
    const std::string endlogSequence;
    const std::string logOpening;  // a marker and Log
    bool endlogSearched = false;
    std::size_t endlogAt = std::string_view::npos;
    std::vector<std::uint8_t> out;
};

}  // namespace

std::vector<std::uint8_t> KeywordExpander::contractKeywords(std::span<const std::uint8_t> content,
                                                            std::string& comment, bool binaryFile) const {
    return Contraction(settings, content, comment, binaryFile).run();
}
