// The reader of every properties file of the provider (the format:
// platform/properties.h), read once when the object is built. Files are
// prepared by hand and never written here.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class Log;

class PropertyFile {
public:
    // Reads the whole file now; a missing or unreadable file gives no entries.
    // Each line that cannot be read is logged with the file's name and its
    // line number.
    PropertyFile(std::string fileName, Log& log);
    // The entries of contents already read (as a file of that name holds
    // them); lines that cannot be read are skipped untold.
    PropertyFile(std::string fileName, std::string_view contents);

    // The value of `key` (exact, case-sensitive), empty when absent.
    std::string getProperty(const std::string& key) const;
    // The same for a value that names a folder or a program, which may be
    // written with single backslashes (platform::properties::unescapePath).
    std::string getPath(const std::string& key) const;
    bool hasProperty(const std::string& key) const { return rawValues.count(key) != 0; }

    // Every key, sorted, so that whoever walks them does so in the same order
    // on every run.
    std::vector<std::string> keys() const;
    const std::string& getFileName() const { return fileName; }

private:
    std::string fileName;
    std::map<std::string, std::string> rawValues;
    std::vector<int> unreadable;  // line numbers, for the log
};

// A decimal number the way the C runtime's atoi reads one: leading white
// space, an optional sign, the digits up to the first other character; no
// digits give 0. A number beyond the 32-bit range gives the nearest limit.
int parseDecimalInteger(std::string_view text);
