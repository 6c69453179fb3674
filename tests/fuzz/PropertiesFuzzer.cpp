// Arbitrary bytes as a properties file the user edited by hand. Reading must
// never crash, and a key never holds a '=' (the first one ends it, escaped
// or not).
#include "provider/config/PropertyFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PropertyFile file("fuzz.properties", std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& key : file.keys()) {
        if (key.find('=') != std::string::npos) std::abort();
        parseDecimalInteger(file.getProperty(key));
        file.getPath(key);
    }
    return 0;
}
