// Arbitrary bytes as the digest store file a previous run left (or a damaged
// one). Loading must never crash; a store that loads must write and load
// back to the same entries.
#include "provider/workfile/DigestStoreFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedDigestStore store = decodeDigestStore(std::string_view(reinterpret_cast<const char*>(data), size));
    if (store.outcome != DecodedDigestStore::Loaded) {
        if (!store.entries.empty()) std::abort();
        return 0;
    }
    DecodedDigestStore again = decodeDigestStore(encodeDigestStore(store.entries));
    if (again.outcome != DecodedDigestStore::Loaded || again.entries != store.entries) std::abort();
    return 0;
}
