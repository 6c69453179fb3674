// The reader of every properties file: "key=value" lines, read once when the
// object is built. Files are prepared by hand and never written here.
#pragma once

#include <map>
#include <string>
#include <string_view>

class PropertyFile {
public:
    // Reads the whole file now; a missing or unreadable file gives no entries.
    explicit PropertyFile(std::string fileName);
    // The entries of contents already read (as a file of that name holds them).
    PropertyFile(std::string fileName, std::string_view contents);

    // The value of `key` (exact, case-sensitive), empty when absent.
    std::string getProperty(const std::string& key) const;

    // Every entry; sorted by key, so that whoever walks them does so in the
    // same order on every run.
    const std::map<std::string, std::string>& entries() const { return properties; }
    const std::string& getFileName() const { return fileName; }

    // Longest line read at once; a longer line is taken as several lines.
    static constexpr std::size_t maxLineLength = 9999;

private:
    void readLine(std::string_view line);

    std::string fileName;
    std::map<std::string, std::string> properties;
};

// A decimal number the way the C runtime's atoi reads one: leading white
// space, an optional sign, the digits up to the first other character; no
// digits give 0. A number beyond the 32-bit range gives the nearest limit.
int parseDecimalInteger(std::string_view text);
