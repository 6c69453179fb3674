// Every failure of the socket: the system's error code taken right after the
// failing call, one of SocketWrapper's fixed messages, and for a connect the
// cause in words for the user.
#pragma once

#include <stdexcept>
#include <string>

class SocketWrapperException : public std::runtime_error {
public:
    SocketWrapperException(int errorCode, const std::string& errorMessage, std::string cause = {})
        : std::runtime_error(errorMessage), errorCode(errorCode), cause(std::move(cause)) {}

    int getErrorCode() const { return errorCode; }
    std::string getErrorMessage() const { return what(); }
    const std::string& getCause() const { return cause; }

private:
    int errorCode;
    std::string cause;
};
