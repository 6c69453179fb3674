// A fresh folder per test, reached through its Windows name ("Z:\tmp\...\")
// as the provider reaches its installation directory.
#pragma once

#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zarn-") + test->test_suite_name() + "-" + test->name() + "-" +
                           std::to_string(::getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder in Windows form, ending with a backslash.
    std::string windows() const { return platform::files::windowsPath(path.string()) + "\\"; }

    // Writes a file below the folder ("a/b.txt"), creating its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void makeDirectory(const std::string& relative) const { std::filesystem::create_directories(path / relative); }
    std::string read(const std::string& relative) const {
        std::ifstream file(path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::filesystem::path path;
};

// Sets an environment variable (or removes it) for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved) ::setenv(name, saved->c_str(), 1);
        else ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> saved;
};
