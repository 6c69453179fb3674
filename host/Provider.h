// A provider library loaded as an IDE loads it: by path, every entry point
// found by its published name.
#pragma once

#include "platform/library.h"
#include "provider/entry/msscci.h"

#include <memory>
#include <string>
#include <vector>

struct EntryPoints {
#define SCC_POINTER_MEMBER(name, parameters) name##Proc name = nullptr;
    SCC_ENTRY_POINTS(SCC_POINTER_MEMBER)
#undef SCC_POINTER_MEMBER
    SccGetVersionProc SccGetVersion = nullptr;
};

class Provider {
public:
    // Nothing when the library does not load; `error` says why.
    static std::unique_ptr<Provider> load(const std::string& path, std::string& error);

    const EntryPoints& entry() const { return entry_; }
    const platform::Library& library() const { return *library_; }
    // The published names the library does not export.
    const std::vector<std::string>& missing() const { return missing_; }

private:
    std::unique_ptr<platform::Library> library_;
    EntryPoints entry_;
    std::vector<std::string> missing_;
};
