#pragma once

#include "provider/entry/msscci.h"

#include <string>

// The context handle SccInitialize gives the IDE; it records who logged in,
// which project SccOpenProject bound and the text output it was given there
// (none: the calls of this context tell the IDE nothing).
class ProviderContext {
public:
    virtual ~ProviderContext() = default;

    std::string userName;
    std::string serverName;
    std::string projectName;
    std::string viewName;
    std::string appendedPath;
    LPTEXTOUTPROC textOut = nullptr;
};
