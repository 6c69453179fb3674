#pragma once

#include <string>

// The context handle SccInitialize gives the IDE; it records who logged in
// and which project SccOpenProject bound.
class ProviderContext {
public:
    virtual ~ProviderContext() = default;

    std::string userName;
    std::string serverName;
    std::string projectName;
    std::string viewName;
    std::string appendedPath;
};
