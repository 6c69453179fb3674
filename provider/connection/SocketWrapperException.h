// Every failure of the socket: the system's error code taken right after the
// failing call, and one of SocketWrapper's fixed messages.
#pragma once

#include <stdexcept>
#include <string>

class SocketWrapperException : public std::runtime_error {
public:
    SocketWrapperException(int errorCode, const std::string& errorMessage)
        : std::runtime_error(errorMessage), errorCode(errorCode) {}

    int getErrorCode() const { return errorCode; }
    std::string getErrorMessage() const { return what(); }

private:
    int errorCode;
};
