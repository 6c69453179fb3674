// The order in which the system's sorted list and combo boxes show their
// entries, so that a model offers them as the user sees them.
#pragma once

#include "platform/text.h"

#include <algorithm>
#include <string>
#include <vector>

// Letter case ignored, and equal names in a fixed order.
inline void sortAsSortedList(std::vector<std::string>& entries) {
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        if (platform::text::lessIgnoringCase(a, b)) return true;
        if (platform::text::lessIgnoringCase(b, a)) return false;
        return a < b;
    });
}
