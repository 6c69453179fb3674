// The keyword settings, read once at start-up from the installation
// directory and never written; a missing file gives no settings.
#pragma once

#include "provider/config/PropertyFile.h"

#include <string>

class KeywordProperties {
public:
    static constexpr const char* fileName = "zarnBehaviorProperties\\zarn.keywords.properties";

    KeywordProperties(const std::string& moduleDirectory, Log& log) : file(moduleDirectory + fileName, log) {}
    explicit KeywordProperties(PropertyFile file) : file(std::move(file)) {}

    std::string getProperty(const std::string& key) const { return file.getProperty(key); }

private:
    PropertyFile file;
};
