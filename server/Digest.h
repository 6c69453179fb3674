// SHA-1, 20 bytes: the digest of revision contents that clients compare their
// workfiles with, and the password digest they send at login.
#pragma once

#include <string>
#include <string_view>

namespace server {

std::string sha1(std::string_view bytes);

}  // namespace server
