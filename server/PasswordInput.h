// The password for `user add`, read from standard input and never from the
// command line, where other users of the machine could see it.
#pragma once

#include <string>

namespace server {

// From a terminal: asked for twice on standard error, with echo off. From a
// pipe or file: its first line. Throws std::runtime_error when there is no
// password, an empty one, or two that differ.
std::string readPassword();

}  // namespace server
