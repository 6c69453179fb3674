// Letter case of byte strings in the clients' ANSI code page: only ASCII
// letters have a case that the server knows of.
#pragma once

#include <string>
#include <string_view>

namespace server {

inline std::string lowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

}  // namespace server
