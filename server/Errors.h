// The two ways a store operation fails.
#pragma once

#include <stdexcept>
#include <string>

namespace server {

// A request the store turns down. The text is the reason the client is told,
// so it names the file, user, revision or label concerned.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& reason) : std::runtime_error(reason) {}
    std::string reason() const { return what(); }
};

// A failure of the database itself (I/O, corruption, a busy file): nothing
// the client asked for was wrong, and nothing of the operation was kept.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace server
